#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Duplicates/DuplicateGroup.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Model/IndexedItem.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

// Finds files under a folder whose contents are byte for byte identical, from the storage index
// rather than a walk: only files that share a logical size with another are opened, hard links
// are left out before any is, the first and last 4 KiB of each are hashed fast and only files
// still alike are compared side by side, piece by piece, parting as soon as their bytes differ
// (on one worker thread per processor the process may run on, at most eight, each file opened
// once); each group gets the SHA-256 of its content and is ordered by which copy to keep.
// Deletes nothing. Stateless; any thread.
namespace orvane::DuplicateFinder {

// Folders whose files are never reported: duplicates there are expected and managed by the
// tools that make them, wherever they stand (Debian names "/site-packages/" "/dist-packages/").
// The other places where the same expectation holds are this system's own and are read from
// it for each search (ManagedPlaces): its trash folders, flatpak's and snapd's stores, which
// keep whole copies of every deployed version, and the files installed packages own, which
// stand here for applications and frameworks. Xcode's archives and build data and the Photos
// library have no counterpart here.
extern const std::array<std::string_view, 9> byDesign;

// The sample `hash` takes with a limit: a file's first bytes, and its last as well when it is
// larger than twice this.
inline constexpr std::int64_t sampleBytes = 262144;
// The most index rows one search considers, largest sizes first.
inline constexpr std::int64_t candidateLimit = 50000;

using PathTest = std::function<bool(const std::string&)>;
using CancelTest = std::function<bool()>;
using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

// The groups of identical files strictly below `under` (no trailing slash) of at least
// `minSize` bytes, the most wasted bytes first. `isCancelled` is polled before every size
// group and every file's comparison; a cancelled search returns, sorted, what it completed.
// `progress` is called, on the calling thread, after each file's first look. Throws the index
// query's error unchanged.
std::vector<DuplicateGroup> find(const StorageIndex& index, std::string_view under,
                                 std::int64_t minSize, const PathTest& excluding = {},
                                 const CancelTest& isCancelled = {}, const Progress& progress = {});

// SHA-256 of a regular file as 64 lower-case hex digits: of all of it, or with `limit` of its
// first `limit` bytes plus its last `limit` when it is larger than twice that. Nothing when
// it cannot be opened (a link or anything but a regular file included) or read.
std::optional<std::string> hash(const std::string& path,
                                std::optional<std::int64_t> limit = std::nullopt);

// The order of copies to keep, smaller first: a rank from 0 to 6 (Downloads or Desktop, a
// copy's name, a temporary or backup folder count against a file), then the earlier
// modification, then the shorter path.
std::tuple<int, Date, std::size_t> keepRank(const IndexedItem& item);

} // namespace orvane::DuplicateFinder
