#pragma once

#include "OrvaneStorage/Inventory/Internal/PackageStatusRecords.hpp"

#include <functional>
#include <string>
#include <string_view>

namespace orvane::PackageListStream {

// Calls `record` with each record of the APT package list at `path`, read a piece at a time
// so that a list of tens of MiB is never held whole. A list kept compressed (`compression`
// is its suffix, ".lz4", ".gz" and so on; empty for a plain list) is read through APT's own
// helper ("apt-helper cat-file") of the running system. When the helper fails or runs out of
// time, the records already given stand (each was whole) and the piece it was in the middle
// of is dropped. False when the list could not be read at all.
bool forEachRecord(const std::string& path, std::string_view compression,
                   const std::function<void(const PackageStatusRecords::Record&)>& record);

} // namespace orvane::PackageListStream
