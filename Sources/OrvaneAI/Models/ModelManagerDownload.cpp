/*
 * Fetches the pinned model over HTTP into a partial file and hands it to verifyAndInstall.
 * download() registers itself under lock_, measures what the partial file already holds and runs a
 * Transfer for the rest. Inside Transfer, run() loops over redirects, perform() makes one request,
 * and the libcurl callbacks judge the headers, open the file and append blocks, leaving any reason
 * for refusal in failure_. The partial file stays on disk after a cancel or a lost connection, so
 * a later call can resume it.
 */
#include "OrvaneAI/Models/Internal/ModelFiles.hpp"
#include "OrvaneAI/Models/ModelError.hpp"
#include "OrvaneAI/Models/ModelManager.hpp"
#include "Platform/FullIO.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

// Shared between download() and cancelDownload() through a shared_ptr, so a canceller can still
// set the flag when the download ends at the same moment.
struct ModelManager::DownloadControl {
    std::atomic<bool> cancelled = false;
};

namespace {

// run() follows ten redirects and fails on the eleventh: the first is seen with the counter at 0,
// the tenth at 9, and the next finds it at 10.
constexpr int maximumRedirects = 10;
constexpr auto reportInterval = std::chrono::milliseconds(200);

struct EasyFree {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

void initialiseCurlOnce() {
    static const bool initialised = [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        return true;
    }();
    (void)initialised;
}

bool equalIgnoringCase(const std::string& lhs, const std::string& rhs) {
    return lhs.size() == rhs.size() && ::strncasecmp(lhs.c_str(), rhs.c_str(), lhs.size()) == 0;
}

// One attempt to fetch the model into the partial file: same-origin redirects only, resume by
// an open range, never a byte beyond the model's size, one outcome.
class Transfer {
public:
    using Progress = std::function<void(std::int64_t)>;

    // cancelled is kept as a reference, so its owner must outlive the Transfer; offset counts the
    // model bytes already in destination.
    Transfer(std::string url, std::filesystem::path destination, std::int64_t expectedTotal,
             std::int64_t offset, bool allowInsecureLocalhost,
             std::optional<std::filesystem::path> certificateAuthorityFile, Progress progress,
             const std::atomic<bool>& cancelled, std::stop_token stop)
        : pinnedURL_(std::move(url)), destination_(std::move(destination)),
          expectedTotal_(expectedTotal), offset_(offset),
          allowInsecureLocalhost_(allowInsecureLocalhost),
          certificateAuthorityFile_(std::move(certificateAuthorityFile)),
          progress_(std::move(progress)), cancelled_(cancelled), stop_(std::move(stop)) {}

    ~Transfer() { closeFile(); }

    // Throws ModelError.
    void run() {
        initialiseCurlOnce();
        std::string url = pinnedURL_;
        for (int redirects = 0;; ++redirects) {
            if (isCancelled()) {
                throw ModelError::cancelled();
            }
            const CURLcode code = perform(url);
            closeFile();
            // failure_ is looked at before the curl code: a callback that refuses data makes curl
            // report only a generic write error, while failure_ holds the reason.
            if (failure_) {
                throw *failure_;
            }
            if (isCancelled() || code == CURLE_ABORTED_BY_CALLBACK) {
                throw ModelError::cancelled();
            }
            if (code != CURLE_OK) {
                throw ModelError::network(errorText_[0] != '\0' ? errorText_
                                                                : curl_easy_strerror(code));
            }
            if (redirectTarget_) {
                if (!sameOrigin(*redirectTarget_)) {
                    const auto parts = URLParts::of(*redirectTarget_);
                    throw ModelError::redirectRefused(parts && !parts->host.empty() ? parts->host
                                                                                    : "unknown");
                }
                if (redirects >= maximumRedirects) {
                    throw ModelError::network("Too many redirects");
                }
                url = *redirectTarget_;
                continue;
            }
            // A connection can end without an error before the whole file is there, for instance
            // when the server gave no length. With 700 of 1000 bytes stored this throws, and the
            // 700 remain for a resume.
            if (offset_ < expectedTotal_) {
                throw ModelError::network("Connection closed after " + std::to_string(offset_) +
                                          " of " + std::to_string(expectedTotal_) + " bytes");
            }
            return;
        }
    }

private:
    bool isCancelled() const { return cancelled_.load() || stop_.stop_requested(); }

    // The host must equal the pinned host, whatever its letter case. https is then accepted even
    // if the pinned URL is http; http passes only with allowInsecureLocalhost_ set and a pinned
    // URL that is http too. A URL that does not parse or has no host is refused.
    bool sameOrigin(const std::string& url) const {
        const auto given = URLParts::of(url);
        const auto pinned = URLParts::of(pinnedURL_);
        if (!given || !pinned || given->host.empty() || pinned->host.empty() ||
            !equalIgnoringCase(given->host, pinned->host)) {
            return false;
        }
        if (given->scheme == "https") {
            return true;
        }
        return allowInsecureLocalhost_ && given->scheme == pinned->scheme;
    }

    // Makes one request with a fresh handle, after clearing what the previous hop left. offset_ is
    // kept, because redirect bodies are not written and the next hop must ask for the same range.
    CURLcode perform(const std::string& url) {
        std::unique_ptr<CURL, EasyFree> handle(curl_easy_init());
        if (!handle) {
            failure_ = ModelError::network("the transfer could not be set up");
            return CURLE_FAILED_INIT;
        }
        easy_ = handle.get();
        currentURL_ = url;
        redirectTarget_.reset();
        headersDone_ = false;
        isRedirect_ = false;
        contentRange_.clear();
        errorText_[0] = '\0';
        const std::string range = std::to_string(offset_) + "-";
        curl_easy_setopt(easy_, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy_, CURLOPT_PROTOCOLS_STR, "http,https");
        // Redirects are not left to curl, so that run() can check each target with sameOrigin
        // before a request goes to it.
        curl_easy_setopt(easy_, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(easy_, CURLOPT_HTTPGET, 1L);
        if (offset_ > 0) {
            curl_easy_setopt(easy_, CURLOPT_RANGE, range.c_str());
        }
        curl_easy_setopt(easy_, CURLOPT_USERAGENT, "Kestrin-ModelDownloader");
        curl_easy_setopt(easy_, CURLOPT_CONNECTTIMEOUT, 60L);
        // 60 seconds without data, 6 hours for the whole file.
        curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy_, CURLOPT_LOW_SPEED_TIME, 60L);
        curl_easy_setopt(easy_, CURLOPT_TIMEOUT, 21600L);
        curl_easy_setopt(easy_, CURLOPT_NOSIGNAL, 1L);
        if (certificateAuthorityFile_) {
            curl_easy_setopt(easy_, CURLOPT_CAINFO, certificateAuthorityFile_->c_str());
        }
        curl_easy_setopt(easy_, CURLOPT_HEADERFUNCTION, headerCallback);
        curl_easy_setopt(easy_, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy_, CURLOPT_WRITEFUNCTION, writeCallback);
        curl_easy_setopt(easy_, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy_, CURLOPT_XFERINFOFUNCTION, progressCallback);
        curl_easy_setopt(easy_, CURLOPT_XFERINFODATA, this);
        // curl calls progressCallback only while this option is 0; without it a cancel would not
        // be noticed until the request ended.
        curl_easy_setopt(easy_, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy_, CURLOPT_ERRORBUFFER, errorText_);
        const CURLcode code = curl_easy_perform(easy_);
        if (isRedirect_ && !failure_) {
            char* target = nullptr;
            // The string belongs to the handle, so it is copied into redirectTarget_ before the
            // handle is freed. A 3xx answer without a target, such as a 304, becomes an HTTP
            // error.
            if (curl_easy_getinfo(easy_, CURLINFO_REDIRECT_URL, &target) == CURLE_OK && target) {
                redirectTarget_ = target;
            } else {
                long status = 0;
                curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
                failure_ = ModelError::http(status);
            }
        }
        easy_ = nullptr;
        return code;
    }

    // Returning a count other than the one received makes curl abort, so a refused header block
    // stops the transfer before its body is stored.
    static std::size_t headerCallback(char* data, std::size_t size, std::size_t count,
                                      void* context) {
        auto& transfer = *static_cast<Transfer*>(context);
        const std::string line(data, size * count);
        return transfer.onHeaderLine(line) ? size * count : 0;
    }

    bool onHeaderLine(const std::string& line) {
        // A status line opens a new header block. One request can bring several, such as an
        // interim 100 before the 200, and a range from an earlier block must not count for a later
        // one.
        if (line.starts_with("HTTP/")) {
            contentRange_.clear();
            return true;
        }
        constexpr std::string_view rangeName = "content-range:";
        if (line.size() > rangeName.size() &&
            ::strncasecmp(line.c_str(), rangeName.data(), rangeName.size()) == 0) {
            contentRange_ = line.substr(rangeName.size());
            // "Content-Range: bytes 600-999/1000" leaves "bytes 600-999/1000". If the value is
            // blank, the first erase empties it, and the second starts at npos + 1, which is 0,
            // and finds nothing to remove.
            contentRange_.erase(0, contentRange_.find_first_not_of(" \t"));
            contentRange_.erase(contentRange_.find_last_not_of(" \t\r\n") + 1);
            return true;
        }
        if (line != "\r\n" && line != "\n") {
            return true;
        }
        long status = 0;
        curl_easy_getinfo(easy_, CURLINFO_RESPONSE_CODE, &status);
        if (status >= 100 && status < 200) {
            return true; // an interim answer; the real one follows
        }
        headersDone_ = true;
        if (status >= 300 && status < 400) {
            isRedirect_ = true;
            return true;
        }
        return accept(status);
    }

    // Decides whether the body may flow into the partial file.
    bool accept(long status) {
        // run() has already checked redirect targets, but the pinned URL itself arrives here
        // unchecked: a plain http one is refused unless allowInsecureLocalhost_ is set.
        if (!sameOrigin(currentURL_)) {
            const auto parts = URLParts::of(currentURL_);
            failure_ = ModelError::redirectRefused(parts && !parts->host.empty() ? parts->host
                                                                                 : "unknown");
            return false;
        }
        // A 200 carries the file from byte 0 even if a range was asked for, so offset_ goes back
        // to 0 and openFile empties the partial file.
        if (status == 200) {
            offset_ = 0;
        } else if (status == 206) {
            // With 600 bytes stored the range must begin with "bytes 600-"; the dash keeps 6000
            // from passing as 600. Appending from another position would leave a gap or an
            // overlap.
            const std::string expected = "bytes " + std::to_string(offset_) + "-";
            if (!contentRange_.starts_with(expected)) {
                failure_ = ModelError::network("Server sent an unexpected byte range");
                return false;
            }
        } else if (status == 416) {
            // The server cannot serve a range from offset_, so the partial file is dropped and the
            // next download() begins at 0.
            modelfiles::removeQuietly(destination_);
            failure_ = ModelError::http(416);
            return false;
        } else {
            failure_ = ModelError::http(status);
            return false;
        }
        curl_off_t length = -1;
        curl_easy_getinfo(easy_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        // An unknown length is -1 and leaves the check to onData. With 600 bytes stored, a total
        // of 1000 and a length of 500, the answer is refused as 1100 bytes before anything is
        // written.
        if (length > 0 && offset_ + length > expectedTotal_) {
            failure_ = ModelError::sizeMismatch(expectedTotal_, offset_ + length);
            return false;
        }
        return openFile();
    }

    // Leaves the file's length and write position both at offset_, so the next block lands right
    // behind the bytes already counted. O_NOFOLLOW makes the open fail if the name is a symbolic
    // link.
    bool openFile() {
        struct stat status {};
        const bool exists = ::lstat(destination_.c_str(), &status) == 0;
        // Never waits on a FIFO planted at the name.
        int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        if (!exists || offset_ == 0) {
            flags |= O_TRUNC;
        }
        descriptor_ = ::open(destination_.c_str(), flags, 0600);
        if (descriptor_ >= 0 && (!exists || offset_ == 0)) {
            ::fchmod(descriptor_, 0600);
        }
        if (descriptor_ < 0 || ::ftruncate(descriptor_, offset_) != 0 ||
            ::lseek(descriptor_, offset_, SEEK_SET) != offset_) {
            failure_ = ModelError::fileSystem(std::strerror(errno));
            closeFile();
            return false;
        }
        return true;
    }

    static std::size_t writeCallback(char* data, std::size_t size, std::size_t count,
                                     void* context) {
        auto& transfer = *static_cast<Transfer*>(context);
        return transfer.onData(data, size * count) ? size * count : 0;
    }

    bool onData(const char* data, std::size_t length) {
        if (isRedirect_) {
            return true; // the body of a redirect is not the model
        }
        if (failure_ || descriptor_ < 0) {
            return false;
        }
        const auto blockLength = static_cast<std::int64_t>(length);
        if (offset_ + blockLength > expectedTotal_) {
            failure_ = ModelError::sizeMismatch(expectedTotal_, offset_ + blockLength);
            return false;
        }
        if (!platform::FullIO::write(descriptor_, std::string_view(data, length))) {
            failure_ = ModelError::fileSystem(std::strerror(errno));
            return false;
        }
        offset_ += blockLength;
        const auto now = std::chrono::steady_clock::now();
        // Reports go out for the first block, then when more than 200 ms have passed since the
        // last one, and for the final byte, so the listener sees the full size.
        if (!lastReport_ || now - *lastReport_ > reportInterval || offset_ == expectedTotal_) {
            lastReport_ = now;
            progress_(offset_);
        }
        return true;
    }

    static int progressCallback(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Transfer*>(context)->isCancelled() ? 1 : 0;
    }

    // Called by run() after each request and again by the destructor; the -1 turns the repeated
    // call into a no-op.
    void closeFile() {
        if (descriptor_ >= 0) {
            ::fsync(descriptor_);
            ::close(descriptor_);
            descriptor_ = -1;
        }
    }

    const std::string pinnedURL_;
    const std::filesystem::path destination_;
    const std::int64_t expectedTotal_;
    // Model bytes held in the partial file, and so also the position of the next write.
    std::int64_t offset_;
    const bool allowInsecureLocalhost_;
    const std::optional<std::filesystem::path> certificateAuthorityFile_;
    const Progress progress_;
    const std::atomic<bool>& cancelled_;
    const std::stop_token stop_;

    CURL* easy_ = nullptr;
    std::string currentURL_;
    std::optional<std::string> redirectTarget_;
    bool headersDone_ = false;
    bool isRedirect_ = false;
    std::string contentRange_;
    int descriptor_ = -1;
    std::optional<ModelError> failure_;
    std::optional<std::chrono::steady_clock::time_point> lastReport_;
    char errorText_[CURL_ERROR_SIZE] = {};
};

std::string describe(const std::exception& error) {
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        return system->code().message();
    }
    return error.what();
}

} // namespace

void ModelManager::relayProgress(std::int64_t received) {
    if (state().stateCase != ModelState::Case::downloading || !manifest_) {
        return; // the download has moved on; a late report is dropped
    }
    set(ModelState::downloading(received, manifest_->sizeBytes));
}

InstalledModel ModelManager::download(std::stop_token stop) {
    const PinnedModel model = requireInstallable();
    if (auto record = installedRecord(model, directory_)) {
        set(ModelState::installed(model.version));
        return *record;
    }
    const auto control = std::make_shared<DownloadControl>();
    {
        // Marked before anything is touched, so two downloads can never share the partial file.
        const std::lock_guard guard(lock_);
        if (activeDownload_ || downloadInstalling_) {
            throw ModelError::alreadyDownloading();
        }
        activeDownload_ = control;
    }
    bool installing = false;
    // Undoes whatever phase was reached; installing tells whether this call has raised
    // installing_, so an earlier failure does not lower a count it never raised. The wake-up lets
    // a waiting remove() check its condition again.
    auto finish = [&] {
        {
            const std::lock_guard guard(lock_);
            activeDownload_.reset();
            downloadInstalling_ = false;
            if (installing) {
                --installing_;
            }
        }
        installEnded_.notify_all();
    };
    try {
        const auto part = partFile(model);
        std::filesystem::create_directories(part.parent_path());
        // With 600 of 1000 bytes stored, 400 are still to fetch and only 400 are asked of the
        // disk. A full 1000 skips the transfer and goes straight to verification; more than 1000
        // cannot be a part of this model, so the file is deleted.
        std::int64_t offset = modelfiles::sizeOf(part).value_or(0);
        if (offset > model.sizeBytes) {
            modelfiles::removeQuietly(part);
            offset = 0;
        }
        checkDiskSpace(model.sizeBytes - offset);
        if (offset < model.sizeBytes) {
            set(ModelState::downloading(offset, model.sizeBytes));
            Transfer transfer(
                model.url, part, model.sizeBytes, offset, environment_.allowInsecureLocalhost,
                environment_.certificateAuthorityFile,
                [this](std::int64_t received) { relayProgress(received); }, control->cancelled,
                stop);
            transfer.run();
        }
        {
            // The marks change under one lock, so no other thread sees a moment with neither set.
            // With activeDownload_ gone, cancelDownload() no longer reaches this call and the
            // installation runs to its end.
            const std::lock_guard guard(lock_);
            activeDownload_.reset();
            downloadInstalling_ = true;
            ++installing_;
            installing = true;
        }
        auto record = verifyAndInstall(part, model, true);
        finish();
        return record;
    } catch (const ModelError& error) {
        finish();
        set(error.errorCase() == ModelError::Case::cancelled ? ModelState::notInstalled()
                                                             : ModelState::failed(error.what()));
        throw;
    } catch (const std::exception& error) {
        finish();
        const std::string description = describe(error);
        set(ModelState::failed(description));
        throw ModelError::network(description);
    }
}

// Sets the flag and returns without waiting; the transfer notices it in progressCallback or run().
void ModelManager::cancelDownload() {
    std::shared_ptr<DownloadControl> control;
    {
        const std::lock_guard guard(lock_);
        control = activeDownload_;
    }
    if (control) {
        control->cancelled = true;
    }
}

void ModelManager::discardPartialDownload() {
    // The lock is held through the removal, so no download can register and start writing in the
    // directory meanwhile.
    const std::lock_guard guard(lock_);
    if (activeDownload_ || downloadInstalling_) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory_ / ".download", ignored);
}

} // namespace orvane
