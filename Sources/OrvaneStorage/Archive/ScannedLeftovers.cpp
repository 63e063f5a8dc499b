#include "OrvaneStorage/Archive/ScannedLeftovers.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Scanner/StorageScanner.hpp"

#include <set>
#include <string>

namespace orvane::ZrkArchive {

namespace {

// Every leftover's name holds this; the rows are picked by it, then by the exact forms.
constexpr std::string_view leftoverMark = ".zrk-";
// More than any person leaves; the rest waits for the next scan.
constexpr std::int64_t rowsLooked = 1000;

std::set<std::string> foldersWithLeftovers(const StorageIndex& index) {
    std::set<std::string> folders;
    for (const auto& item : index.search(leftoverMark, std::nullopt, 0, rowsLooked)) {
        if (isAsideName(item.name) || isWorkName(item.name)) {
            if (auto folder = PathUtil::parent(item.path)) {
                folders.insert(std::move(*folder));
            }
        }
    }
    return folders;
}

} // namespace

AbandonedWork clearScannedLeftovers(const StorageScanner& scanner,
                                    std::int64_t minIndexedFileSize) noexcept {
    AbandonedWork cleared;
    try {
        for (const auto& folder : foldersWithLeftovers(*scanner.index())) {
            const AbandonedWork there = removeAbandonedWork(folder);
            cleared += there;
            if (there.changedAnything()) {
                try {
                    scanner.rescanDirectory(folder, minIndexedFileSize);
                } catch (...) {
                    // The next scan shows the folder as it is.
                }
            }
        }
    } catch (...) {
    }
    return cleared;
}

} // namespace orvane::ZrkArchive
