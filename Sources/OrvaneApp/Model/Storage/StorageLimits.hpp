#pragma once

#include <cstddef>
#include <cstdint>

// The fixed figures of the storage side of the application model.
namespace orvane::StorageLimits {

// Smaller files are counted by scans and rescans but get no index row of their own.
inline constexpr std::int64_t minIndexedFileSize = 1'048'576;
// How long the watcher gathers file events before it hands them over.
inline constexpr double watcherLatencySeconds = 5.0;
// The temporary folders and caches are walked again at most this often, when a screen that
// shows them opens.
inline constexpr double onDemandRemeasureSeconds = 60.0;
// Summarised top-level rows of the overview.
inline constexpr std::int64_t overviewTopLimit = 20;
// Unreadable folders named, with their reason, by the Disk screen's notice.
inline constexpr std::int64_t unreadableFoldersNamed = 5;

// After a scan: the proposals of the history record, and the entries it keeps.
inline constexpr std::int64_t historyProposalLimit = 2000;
inline constexpr std::int64_t historyMinEntryBytes = 33'554'432;
inline constexpr std::int64_t historyMaxEntries = 4000;

// The browser and the search.
inline constexpr std::int64_t folderChildLimit = 400;
inline constexpr std::int64_t searchLimit = 200;
inline constexpr std::int64_t largeFileMinBytes = 104'857'600;

// Application data sizes: paths measured by one background task.
inline constexpr std::size_t measuringGroupSize = 12;
inline constexpr double secondsPerDay = 86'400;

} // namespace orvane::StorageLimits
