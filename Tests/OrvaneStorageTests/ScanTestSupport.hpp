#pragma once

#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Scanner/StorageScanner.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Support/TemporaryFolder.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace orvane::testing {

// A storage index in a fresh data folder beside a fresh folder holding the tree to walk.
struct ScanFixture {
    TemporaryFolder data;
    TemporaryFolder tree;
    // The tree's folder with links resolved, as the walk records it.
    std::string root = std::filesystem::canonical(tree.path()).string();
    std::shared_ptr<StorageIndex> index = std::make_shared<StorageIndex>(AppPaths(data.path()));

    Database& db() const { return *index->db(); }

    StorageScanner scanner(platform::SystemCalls calls = platform::SystemCalls::real(),
                           ScanClocks clocks = {}) const {
        return StorageScanner(index, ScanBackend::bulk, std::move(calls), std::move(clocks));
    }

    // The absolute path of `relative` inside the tree ("" for the tree's folder itself).
    std::string at(const std::string& relative) const {
        return relative.empty() ? root : root + "/" + relative;
    }
    std::optional<IndexedItem> row(const std::string& relative) const {
        return index->item(at(relative));
    }
    std::int64_t rowsIn(const std::string& table) const {
        return db().scalar("SELECT COUNT(*) FROM " + table).intValue().value_or(-1);
    }
};

inline ScanRequest requestFor(std::vector<std::string> roots, std::int64_t minIndexedFileSize = 0,
                              std::vector<std::string> excluded = {}, std::int64_t maxDepth = 256,
                              bool crossMountPoints = false) {
    return ScanRequest{.kind = ScanKind::custom,
                       .roots = std::move(roots),
                       .minIndexedFileSize = minIndexedFileSize,
                       .excluded = std::move(excluded),
                       .crossMountPoints = crossMountPoints,
                       .maxDepth = maxDepth};
}

// Clocks under which every folder the walk enters gets a progress report (the monotonic
// clock moves a second at every look), so that a test can act at a chosen place.
inline ScanClocks everyStepReports() {
    auto ticks = std::make_shared<std::atomic<int>>(0);
    ScanClocks clocks;
    clocks.monotonic = [ticks] {
        return std::chrono::steady_clock::time_point(std::chrono::seconds(++*ticks));
    };
    return clocks;
}

// Bytes allocated to a file, as the walk counts them.
inline std::int64_t allocatedOf(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return static_cast<std::int64_t>(status.st_blocks) * 512;
}

// Has every file below `folder` written back, and waits for it, so that each keeps the blocks
// it has while walks look at it. A file written moments ago gets its blocks only as it is
// written back, whenever the system does so (a flush of the whole volume by any process, say),
// and ext4 reports it with none for an instant then: two walks of the same tree would differ.
inline void writeBackFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder)) {
        if (item.is_regular_file()) {
            files.push_back(item.path());
        }
    }
    // All started before any is waited for, so that the writes run side by side.
    for (const unsigned int flags :
         {SYNC_FILE_RANGE_WRITE,
          SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER}) {
        for (const std::filesystem::path& file : files) {
            const platform::FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
            if (!fd || ::sync_file_range(fd.get(), 0, 0, flags) != 0) {
                throw std::system_error(errno, std::generic_category(),
                                        "cannot write back " + file.string());
            }
        }
    }
}

inline bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The path an open descriptor refers to, from /proc.
inline std::string pathOfDescriptor(int fd) {
    std::error_code ignored;
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ignored).string();
}

} // namespace orvane::testing
