/*
 * Walks the roots of one store, sorts its regular files by age into the groups of `buckets`, and
 * turns each group that is large enough into a bucket. The first pass filters the files and puts
 * each under its group's index; the second works out each group's age range, total and extension
 * mix. Both passes take ages from the same `now` through `ageInDays`, so a bucket's range stays
 * within its group's limits.
 */
#include "OrvaneStorage/Attachments/AttachmentStores.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Content/ExtensionMix.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sys/stat.h>

namespace orvane::AttachmentStores {

namespace {

constexpr double secondsPerDay = 86400;

// Counts whole days only: 2591999 seconds are 29 days and 2592000 are 30, which moves a file from
// the last group to "1 to 6 months old". A modification time in the future gives 0, because no
// group takes a negative age.
std::int64_t ageInDays(Date now, std::int64_t modified) {
    const double days =
        std::trunc((now.secondsSince1970 - static_cast<double>(modified)) / secondsPerDay);
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(days));
}

// Whether a folder (not the file's own name) on the way from the root is named `component`.
bool isInside(const std::filesystem::path& relative, const std::string& component) {
    const std::string& text = relative.native();
    std::size_t start = 0;
    while (true) {
        // For "V10/Attachments/2/a.pdf" and the component "Attachments", the piece "V10" is passed
        // over and the next one matches. A file that is itself named "Attachments" does not match.
        const auto slash = text.find('/', start);
        if (slash == std::string::npos) {
            return false; // the last piece is the file's own name
        }
        if (text.compare(start, slash - start, component) == 0 &&
            slash - start == component.size()) {
            return true;
        }
        start = slash + 1;
    }
}

} // namespace

std::vector<AttachmentBucket> scan(const AttachmentStore& store, Date now, std::int64_t maxFiles,
                                   const FileTest& keep) {
    namespace fs = std::filesystem;
    std::array<std::vector<FileMember>, buckets.size()> members;
    std::int64_t considered = 0;
    for (const std::string& root : store.roots) {
        std::error_code error;
        fs::recursive_directory_iterator entries(
            root, fs::directory_options::skip_permission_denied, error);
        if (error) {
            continue;
        }
        for (; entries != fs::recursive_directory_iterator(); entries.increment(error)) {
            // The break leaves only this root, but the count runs on across roots, so later ones
            // stop at their first entry.
            if (considered >= maxFiles) {
                break;
            }
            const fs::path& full = entries->path();
            struct stat status {};
            if (::lstat(full.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
                continue;
            }
            if (store.requiredComponent &&
                !isInside(full.lexically_relative(root), *store.requiredComponent)) {
                continue;
            }
            if (keep && !keep(full.string())) {
                continue;
            }
            // Counted before the age and size tests, so small recent files that are left out below
            // still use up `maxFiles`.
            ++considered;
            const std::int64_t modified = status.st_mtim.tv_sec;
            const std::int64_t age = ageInDays(now, modified);
            const auto row =
                std::find_if(buckets.begin(), buckets.end(), [&](const AgeGroup& group) {
                    return group.lower <= age && age < group.upper;
                });
            if (row == buckets.end()) {
                continue;
            }
            // st_blocks counts 512-byte units, so a recent file needs 2048 blocks (1048576 bytes)
            // to pass the floor, whatever its length.
            const std::int64_t size = static_cast<std::int64_t>(status.st_blocks) * 512;
            if (row->needsRecentFileFloor && size < recentFileFloor) {
                continue;
            }
            members[static_cast<std::size_t>(row - buckets.begin())].push_back(
                FileMember{full.native(), size, Date(static_cast<double>(modified)),
                           static_cast<std::int64_t>(status.st_dev),
                           static_cast<std::uint64_t>(status.st_ino)});
        }
    }

    std::vector<AttachmentBucket> result;
    for (std::size_t row = 0; row < buckets.size(); ++row) {
        auto& files = members[row];
        if (files.empty()) {
            continue;
        }
        ExtensionMix mix;
        std::int64_t newest = std::numeric_limits<std::int64_t>::max();
        std::int64_t oldest = 0;
        for (const FileMember& file : files) {
            mix.add(file.path, file.size);
            const std::int64_t age = ageInDays(now, file.modified.wholeSeconds());
            newest = std::min(newest, age);
            oldest = std::max(oldest, age);
        }
        if (mix.totalBytes() < minimumBucket) {
            continue;
        }
        // The file list is moved out here, so the loop that reads it has to come first.
        result.push_back(AttachmentBucket{store, std::string(buckets[row].label), std::move(files),
                                          mix.totalBytes(), newest, oldest,
                                          ExtensionMix::text(mix.shares())});
    }
    return result;
}

} // namespace orvane::AttachmentStores
