/*
 * Maps each event's path and flag bits to at most one invalidation and gathers the distinct ones
 * of a batch. Paths lose trailing slashes first, then a fixed chain of flag tests picks the case,
 * and a set filters repeats before the result grows.
 */
#include "OrvaneStorage/Watcher/FSEventInterpreter.hpp"

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace orvane::FSEventInterpreter {
namespace {

std::string withoutTrailingSlashes(std::string path) {
    while (path.size() >= 2 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The first matching rule decides; none for the end of a replayed history.
std::optional<FSInvalidation> invalidation(std::string path, std::uint32_t flags) {
    if (flags & historyDone) {
        return std::nullopt;
    }
    if (flags & eventIdsWrapped) {
        return FSInvalidation::fullRescan("FSEvents event ids wrapped");
    }
    if (flags & rootChanged) {
        return FSInvalidation::fullRescan("A watched folder was moved, renamed or deleted: " +
                                          path);
    }
    if (flags & (userDropped | kernelDropped)) {
        // Dropped events on the root path, or with no path, leave no narrower folder to rescan;
        // with both drop bits set, the kernel is named.
        if (path.empty() || path == "/") {
            return FSInvalidation::fullRescan(
                std::string("Events were dropped by the ") +
                ((flags & kernelDropped) ? "kernel" : "event daemon"));
        }
        return FSInvalidation::subtree(std::move(path));
    }
    if (flags & (mustScanSubDirs | mount | unmount)) {
        return FSInvalidation::subtree(std::move(path));
    }
    return FSInvalidation::directory(std::move(path));
}

} // namespace

std::vector<FSInvalidation> interpret(std::span<const std::string> paths,
                                      std::span<const std::uint32_t> flags) {
    const std::size_t count = std::min(paths.size(), flags.size());
    std::vector<FSInvalidation> result;
    std::unordered_set<FSInvalidation> seen;
    for (std::size_t i = 0; i < count; ++i) {
        auto value = invalidation(withoutTrailingSlashes(paths[i]), flags[i]);
        // Equality covers the case too: "/a" and "/a/" as directories merge, but a directory and a
        // subtree of "/a" both stay.
        if (value && seen.insert(*value).second) {
            result.push_back(std::move(*value));
        }
    }
    return result;
}

} // namespace orvane::FSEventInterpreter
