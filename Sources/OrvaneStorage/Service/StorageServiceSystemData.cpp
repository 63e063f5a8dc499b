// The explanation of used space the scan cannot attribute, gathered from the volume, the
// index and the cached snapshot report.
#include "OrvaneStorage/Service/Internal/Fallback.hpp"
#include "OrvaneStorage/Service/StorageService.hpp"
#include "OrvaneStorage/Service/SystemDataExplainer.hpp"

#include <algorithm>
#include <optional>
#include <sys/stat.h>

namespace orvane {
namespace {

// Denied rows read for the examples.
constexpr std::int64_t deniedRowsRead = 2000;

} // namespace

std::optional<SystemDataExplanation> StorageService::systemDataExplanation() const {
    const auto volume = probes_.volume(home_);
    if (!volume) {
        return std::nullopt;
    }
    // Only roots on the volume reported count against its used space: those on another
    // volume (the system's when the home folder has its own) are none of it.
    const auto top = valueOr([&] { return index_->topLevelItems(); }, std::vector<IndexedItem>{});
    struct stat homeStatus {};
    const std::optional<std::int64_t> homeDevice =
        ::stat(home_.c_str(), &homeStatus) == 0
            ? std::optional<std::int64_t>(static_cast<std::int64_t>(homeStatus.st_dev))
            : std::nullopt;
    std::int64_t scannedAllocated = 0;
    for (const IndexedItem& row : top) {
        if (row.dev == homeDevice.value_or(top.front().dev)) {
            scannedAllocated += row.allocatedSize;
        }
    }
    const std::vector<ScanRootRecord> roots = rootsOrNone();
    const bool coversWholeVolume =
        std::any_of(roots.begin(), roots.end(), [](const ScanRootRecord& root) {
            return root.kind == ScanKind::fullVolume || root.path == "/";
        });
    const std::int64_t denied = unreadableDirectories(roots);
    const auto deniedInHome =
        valueOr([&] { return std::optional(index_->count(ItemFlags::denied, home_)); },
                std::optional<std::int64_t>{});
    const auto deniedRows =
        valueOr([&] { return index_->items(ItemFlags::denied, deniedRowsRead); },
                std::vector<IndexedItem>{});
    std::vector<std::string> deniedPaths;
    deniedPaths.reserve(deniedRows.size());
    for (const IndexedItem& row : deniedRows) {
        deniedPaths.push_back(row.path);
    }
    return SystemDataExplainer::explain(*volume, scannedAllocated, denied, deniedInHome,
                                        SystemDataExplainer::deniedExamples(deniedPaths, home_),
                                        coversWholeVolume, snapshotReport(),
                                        probes_.virtualMemoryFiles());
}

std::vector<std::string> StorageService::unreadableFolders(std::int64_t limit) const {
    const auto rows = valueOr([&] { return index_->items(ItemFlags::denied, limit); },
                              std::vector<IndexedItem>{});
    std::vector<std::string> paths;
    paths.reserve(rows.size());
    for (const IndexedItem& row : rows) {
        paths.push_back(row.path);
    }
    return paths;
}

} // namespace orvane
