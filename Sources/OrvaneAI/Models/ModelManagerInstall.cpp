/*
 * Checks a model file against its pinned size and SHA-256 and puts it in place. Downloads and
 * local files both go through verifyAndInstall, which stages the file under a random hidden name,
 * renames it over the destination and then writes the record. Its callers raise installing_
 * beforehand and lower it afterwards, waking installEnded_, which is how remove() learns that no
 * installation is still writing. verifyInstalled repeats the digest check later and removes what
 * no longer matches.
 */
#include "OrvaneAI/Models/Internal/ModelFiles.hpp"
#include "OrvaneAI/Models/ModelError.hpp"
#include "OrvaneAI/Models/ModelManager.hpp"
#include "Platform/FullIO.hpp"
#include "Platform/RandomUUID.hpp"

#include <cerrno>
#include <fcntl.h>
#include <fmt/format.h>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace orvane {

namespace {

struct DigestFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Closes without checking the descriptor, so it is built only after open has succeeded.
struct FileCloser {
    int descriptor;
    ~FileCloser() { ::close(descriptor); }
};

std::string describe(const std::exception& error) {
    if (const auto* system = dynamic_cast<const std::system_error*>(&error)) {
        return system->code().message();
    }
    return error.what();
}

// Copies `from` to a new file `to` (which must not exist), flushed to disk.
void copyFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    const int source = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0) {
        throw std::system_error(errno, std::generic_category());
    }
    const FileCloser closeSource{source};
    const int target = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (target < 0) {
        throw std::system_error(errno, std::generic_category());
    }
    const FileCloser closeTarget{target};
    std::vector<char> buffer(1 << 20);
    // The -1 only lets the loop start; a read of 0 bytes marks the end of the file, after one last
    // empty write.
    for (ssize_t count = -1; count != 0;) {
        count = platform::FullIO::read(source, buffer.data(), buffer.size());
        if (count < 0 ||
            !platform::FullIO::write(
                target, std::string_view(buffer.data(), static_cast<std::size_t>(count)))) {
            throw std::system_error(errno, std::generic_category());
        }
    }
    if (::fsync(target) != 0) {
        throw std::system_error(errno, std::generic_category());
    }
}

} // namespace

// Returns 64 lower-case hex characters and reads in blocks of 4 MiB, so memory use does not grow
// with the model. Callers compare the text with ==, so a pinned digest in capitals would not
// match.
std::string ModelManager::sha256(const std::filesystem::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        throw std::system_error(errno, std::generic_category(), file.string());
    }
    const FileCloser closer{descriptor};
    std::unique_ptr<EVP_MD_CTX, DigestFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        throw std::system_error(ENOMEM, std::generic_category(), "SHA-256");
    }
    std::vector<unsigned char> block(4 * 1024 * 1024);
    for (ssize_t count = -1; count != 0;) {
        count = platform::FullIO::read(descriptor, block.data(), block.size());
        if (count < 0) {
            throw std::system_error(errno, std::generic_category(), file.string());
        }
        EVP_DigestUpdate(context.get(), block.data(), static_cast<std::size_t>(count));
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    std::string text;
    for (unsigned int index = 0; index < length; ++index) {
        // Two digits for each byte: 10 gives "0a", not "a", which keeps the length fixed.
        text += fmt::format("{:02x}", digest[index]);
    }
    return text;
}

void ModelManager::endInstall() {
    {
        const std::lock_guard guard(lock_);
        --installing_;
    }
    installEnded_.notify_all();
}

// moveFile says who owns the file. With true it is the manager's partial file, renamed into place,
// or deleted when its size or digest is wrong so that a later download does not resume from bad
// bytes. With false it is the caller's file and is only read and copied.
InstalledModel ModelManager::verifyAndInstall(const std::filesystem::path& file,
                                              const PinnedModel& model, bool moveFile) {
    set(ModelState::verifying());
    // A size that cannot be read becomes -1 and ends as a size mismatch. Comparing sizes first
    // avoids hashing a file that cannot match.
    const std::int64_t size = modelfiles::sizeOfTarget(file).value_or(-1);
    if (size != model.sizeBytes) {
        if (moveFile) {
            modelfiles::removeQuietly(file);
        }
        throw ModelError::sizeMismatch(model.sizeBytes, size);
    }
    std::string digest;
    try {
        digest = sha256(file);
    } catch (const std::exception& error) {
        throw ModelError::fileSystem(describe(error));
    }
    if (digest != model.sha256) {
        if (moveFile) {
            modelfiles::removeQuietly(file);
        }
        throw ModelError::checksumMismatch();
    }
    try {
        const auto destination = directory_ / model.fileName();
        std::filesystem::create_directories(directory_);
        const auto uuid = platform::randomUUID();
        if (!uuid) {
            throw ModelError::fileSystem("No random name for the staged file could be made");
        }
        // Staged beside the destination, so the last rename stays within one directory. The name
        // ends in .staged, and otherInstalledVersions() passes over it because it takes only .gguf
        // files.
        const auto staged = directory_ / ("." + model.fileName() + "." + *uuid + ".staged");
        if (moveFile) {
            std::filesystem::rename(file, staged);
        } else {
            copyFile(file, staged);
            std::string stagedDigest;
            try {
                // The source could change between the first digest and the copy, so the copy
                // itself is hashed before it can become the model.
                stagedDigest = sha256(staged);
            } catch (...) {
                modelfiles::removeQuietly(staged);
                throw;
            }
            if (stagedDigest != model.sha256) {
                modelfiles::removeQuietly(staged);
                throw ModelError::checksumMismatch();
            }
        }
        // One rename replaces the old model, so a good model is never deleted before its
        // successor is in place.
        ::chmod(staged.c_str(), 0600);
        std::filesystem::rename(staged, destination);
        InstalledModel record{model, Date::now(), destination};
        record.installedAt = Date(static_cast<double>(record.installedAt.wholeSeconds()));
        // Written after the rename, so a new record does not describe a file that is not there
        // yet.
        modelfiles::writeAtomically(modelfiles::recordFile(destination), record.recordText());
        set(ModelState::installed(model.version));
        return record;
    } catch (const ModelError&) {
        throw;
    } catch (const std::exception& error) {
        throw ModelError::fileSystem(describe(error));
    }
}

// On a ModelError the state returns to installed if this model already has a record, since a
// refused import leaves that file alone; otherwise it becomes failed.
InstalledModel ModelManager::installFromLocalFile(const std::filesystem::path& file) {
    const PinnedModel model = requireInstallable();
    {
        const std::lock_guard guard(lock_);
        if (activeDownload_ || downloadInstalling_) {
            throw ModelError::alreadyDownloading();
        }
        ++installing_;
    }
    // Declared after the count was raised, so its destructor lowers it on each way out, by return
    // or by throw.
    struct EndInstall {
        ModelManager& manager;
        ~EndInstall() { manager.endInstall(); }
    } endInstall{*this};
    try {
        const auto size = modelfiles::sizeOfTarget(file);
        if (!size) {
            throw ModelError::fileSystem("The selected file cannot be read");
        }
        const std::int64_t actual = *size;
        // Tested here too, so a file of the wrong size is refused before the state turns to
        // verifying.
        if (actual != model.sizeBytes) {
            throw ModelError::sizeMismatch(model.sizeBytes, actual);
        }
        checkDiskSpace(actual);
        return verifyAndInstall(file, model, false);
    } catch (const ModelError& error) {
        set(installedRecord(model, directory_) ? ModelState::installed(model.version)
                                               : ModelState::failed(error.what()));
        throw;
    }
}

bool ModelManager::verifyInstalled() {
    if (!manifest_) {
        return false;
    }
    const auto record = installedRecord(*manifest_, directory_);
    if (!record) {
        return false;
    }
    bool matches = false;
    try {
        matches = sha256(record->fileURL) == record->manifest.sha256;
    } catch (const std::exception&) {
        // A file that cannot be read counts as a mismatch, so it and its record are removed below
        // as well.
        matches = false;
    }
    if (matches) {
        return true;
    }
    modelfiles::removeQuietly(record->fileURL);
    modelfiles::removeQuietly(modelfiles::recordFile(record->fileURL));
    set(ModelState::failed(ModelError::checksumMismatch().what()));
    return false;
}

} // namespace orvane
