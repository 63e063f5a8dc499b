/*
 * Compresses the suitable files below a folder, or a single file, one after another.
 * compressTree() first lists the files, then hands each to compressOne(), which goes from tests on
 * the name to a sampled ratio and at last to the rewrite, and books the outcome in one shared
 * result. Records of finished files gather there until the checkpoint callback takes them. Once
 * the listing is done, a stop request takes effect between files, so a rewrite that has begun is
 * carried through. Timing goes by the environment's clock, while the date passed in merely stamps
 * the records.
 */
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Compression/InPlaceCompression.hpp"
#include "OrvaneStorage/Compression/Internal/PathText.hpp"
#include "OrvaneStorage/Compression/Internal/RatioSampler.hpp"
#include "OrvaneStorage/Safety/CompressionStop.hpp"
#include "OrvaneStorage/Safety/OpenFiles.hpp"
#include "OrvaneStorage/Scanner/ScanLocations.hpp"

#include <filesystem>
#include <sys/stat.h>

namespace orvane::InPlaceCompression {

namespace {

// Smaller files are passed over; one of exactly this size is still considered.
constexpr std::int64_t smallestFile = 32'768;
// The bound itself passes: a sampled ratio of 0.9 goes on to the rewrite, 0.91 is declined.
constexpr double largestRatio = 0.9;
constexpr std::size_t checkpointBatch = 2000;
constexpr double checkpointSeconds = 10;
constexpr double openFilesSeconds = 2.0;
constexpr std::size_t stopCheckEvery = 4096;

bool stopRequested(const std::shared_ptr<CompressionStop>& stop) {
    return stop && stop->isRequested();
}

// The regular files of the item, each folder's own files before those of its subfolders;
// package folders are not entered, and a folder that cannot be read (or vanishes) is passed
// over without ending the walk. False when the stop token ended it.
bool listFiles(const std::string& root, const std::shared_ptr<CompressionStop>& stop,
               std::vector<std::string>& files) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (!fs::is_directory(root, error)) {
        files.push_back(root);
        return true;
    }
    // With no file listed yet the token is looked at before the first entry too.
    if (stopRequested(stop)) {
        return false;
    }
    // Used as a stack: the folder added last is read next.
    std::vector<fs::path> pending{root};
    std::vector<fs::path> subfolders;
    while (!pending.empty()) {
        const fs::path folder = std::move(pending.back());
        pending.pop_back();
        subfolders.clear();
        fs::directory_iterator entries(folder, fs::directory_options::skip_permission_denied,
                                       error);
        for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
            std::error_code typeError;
            // symlink_status does not follow links, so a link is neither listed nor entered, and a
            // link back to a parent folder cannot cause an endless walk.
            const fs::file_status status = entries->symlink_status(typeError);
            if (!typeError && fs::is_regular_file(status)) {
                files.push_back(entries->path().string());
            } else if (!typeError && fs::is_directory(status) &&
                       !ScanLocations::isPackageName(entries->path().filename().string())) {
                subfolders.push_back(entries->path());
            }
            // The count stands still while folders and other entries go by, so at 0 or 4,096 files
            // the token may be looked at several times, and then not again until the next
            // multiple.
            if (files.size() % stopCheckEvery == 0 && stopRequested(stop)) {
                return false;
            }
        }
        // Added in reverse so that the first subfolder found ends on top: with a and b found, b
        // goes in first, and a is read with everything below it before b.
        pending.insert(pending.end(), subfolders.rbegin(), subfolders.rend());
    }
    return true;
}

// The run's view of which files are open, renewed when it is older than two seconds.
class OpenFileView {
public:
    // The initial set counts as fresh from this moment. The environment is kept by reference and
    // must outlive the view.
    OpenFileView(std::set<std::string> initial, const TreeRunEnvironment& environment)
        : paths_(std::move(initial)), environment_(environment), refreshed_(environment.clock()) {}

    bool isOpen(const std::string& path) {
        const Date now = environment_.clock();
        // A query 1.5 seconds after the last renewal uses the set at hand, one after 2.5 seconds
        // fetches a new one.
        if (now.secondsSince(refreshed_) > openFilesSeconds) {
            paths_ = environment_.openFiles ? environment_.openFiles() : OpenFiles::paths();
            refreshed_ = now;
        }
        return paths_.contains(path);
    }

private:
    std::set<std::string> paths_;
    const TreeRunEnvironment& environment_;
    Date refreshed_;
};

// Notes beyond the limit are dropped, while the skipped count still includes their files.
void addNote(TreeCompressionResult& result, const std::string& path, const std::string& why) {
    if (result.notes.size() < TreeCompressionResult::maxNotes) {
        result.notes.push_back(PathUtil::lastComponent(path) + ": " + why);
    }
}

// The tests run from cheap to dear: name and path first, then the stat, then the sample, then the
// rewrite. A skip without a reason counts the file but leaves no note.
void compressOne(const std::string& path, Date now, OpenFileView& view, RatioSampler& sampler,
                 const TreeRunEnvironment& environment, TreeCompressionResult& result) {
    const auto skip = [&](const std::string& why = {}) {
        ++result.skipped;
        if (!why.empty()) {
            addNote(result, path, why);
        }
    };
    if (isAlwaysWritten(path)) {
        return skip("apps write to this kind of file all the time (database, log), so it would "
                    "soon expand again");
    }
    const std::string ext = PathText::lowerExtension(path);
    if (packedFormats().contains(ext) || vmFormats().contains(ext) || isManaged(path) ||
        view.isOpen(path)) {
        return skip();
    }
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        status.st_size < smallestFile || status.st_size > maxSize || isCompressed(path)) {
        return skip();
    }
    const std::optional<double> ratio = sampler.ratio(path);
    if (!ratio) {
        return skip();
    }
    // The length and time the declined list keeps, read before the rewrite.
    const auto declined = [&](const std::string& why) {
        result.declined.insert_or_assign(path, CompressionDecline{.size = status.st_size,
                                                                  .modified = status.st_mtim.tv_sec,
                                                                  .why = why});
    };
    if (*ratio > largestRatio) {
        const std::string why = "it would shrink by less than 10%";
        skip(why);
        declined(why);
        return;
    }
    const IsOpen isOpen = [&view](const std::string& file) { return view.isOpen(file); };
    const CompressionOutcome outcome =
        environment.compress ? environment.compress(path, isOpen) : compress(path, isOpen);
    switch (outcome.kind) {
    case CompressionOutcome::Kind::done:
        ++result.compressed;
        // A file that takes more space afterwards adds nothing: 4,096 before and 8,192 after count
        // as 0, not as a loss. The record keeps both figures.
        result.saved += std::max<std::int64_t>(0, outcome.before - outcome.after);
        result.records.push_back(CompressionRecord{
            .path = path, .before = outcome.before, .after = outcome.after, .at = now});
        break;
    case CompressionOutcome::Kind::failed:
        result.failed.push_back(path + ": " + outcome.text);
        break;
    case CompressionOutcome::Kind::skipped:
        skip(outcome.text);
        // The text itself is the key: if a skip message listed in lastingReasons() is reworded on
        // one side alone, the file no longer gets onto the declined list.
        if (lastingReasons().contains(outcome.text)) {
            declined(outcome.text);
        }
        break;
    }
}

} // namespace

// A refused or missing root gives an empty result that is not marked as stopped. With a checkpoint
// the returned records are empty, since each hand-over clears them, while the counts and saved
// bytes cover the whole run; without one, the records are all returned.
TreeCompressionResult
compressTree(const std::string& root, const std::string& home, Date now,
             const std::set<std::string>& openFiles, const std::shared_ptr<CompressionStop>& stop,
             const std::function<void(const std::vector<CompressionRecord>&)>& checkpoint,
             double progressEvery, const std::function<void(int, int, std::int64_t)>& progress,
             const TreeRunEnvironment& environment) {
    TreeCompressionResult result;
    struct stat status {};
    if (refusal(root, home) || ::stat(root.c_str(), &status) != 0) {
        return result;
    }
    std::vector<std::string> files;
    if (!listFiles(root, stop, files)) {
        result.stopped = true;
        return result;
    }
    OpenFileView view(openFiles, environment);
    RatioSampler sampler;
    const int total = static_cast<int>(files.size());
    Date lastCheckpoint = environment.clock();
    std::optional<Date> lastProgress;
    const auto handOver = [&] {
        checkpoint(result.records);
        result.records.clear();
        lastCheckpoint = environment.clock();
    };
    // Stays at the total unless a stop ends the loop, so the last progress call tells how many
    // files were handled.
    int visited = total;
    for (int i = 0; i < total; ++i) {
        if (stopRequested(stop)) {
            result.stopped = true;
            visited = i;
            break;
        }
        if (progress) {
            const Date current = environment.clock();
            // The first file reports at once because lastProgress is still empty; later reports
            // are at least progressEvery seconds apart.
            if (!lastProgress || current.secondsSince(*lastProgress) >= progressEvery) {
                progress(i, total, result.saved);
                lastProgress = current;
            }
        }
        compressOne(files[static_cast<std::size_t>(i)], now, view, sampler, environment, result);
        // Three records go out once 10 seconds have passed, and 2,000 go out at once. This is
        // checked after a file is done, so a long rewrite stretches the interval.
        if (checkpoint && (result.records.size() >= checkpointBatch ||
                           (!result.records.empty() && environment.clock().secondsSince(
                                                           lastCheckpoint) >= checkpointSeconds))) {
            handOver();
        }
    }
    // Hands over what has gathered since the last checkpoint, also after a stop.
    if (checkpoint && !result.records.empty()) {
        handOver();
    }
    if (progress) {
        progress(visited, total, result.saved);
    }
    return result;
}

} // namespace orvane::InPlaceCompression
