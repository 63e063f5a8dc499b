#pragma once

#include "OrvaneStorage/Archive/ArchiveWork.hpp"

#include <cstdint>

namespace orvane {
class StorageScanner;
}

namespace orvane::ZrkArchive {

// Clears what archive runs that ended without finishing left where a scan went: the index's
// rows name the items moved aside and the partial archives wherever the walk met them, also
// where no note of interrupted work leads (a note lost, a volume mounted again at another
// place). Each folder holding one is cleared as removeAbandonedWork does (work still going is
// left alone) and, where that changed anything, rescanned so that the index shows it as it is
// now. Answers what it did. Never throws.
AbandonedWork clearScannedLeftovers(const StorageScanner& scanner,
                                    std::int64_t minIndexedFileSize) noexcept;

} // namespace orvane::ZrkArchive
