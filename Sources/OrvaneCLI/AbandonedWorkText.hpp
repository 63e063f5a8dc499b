#pragma once

#include "OrvaneStorage/Archive/ArchiveWork.hpp"

namespace orvane::cli {

// Tells on standard error what a sweep of archive runs' leftovers did: the unfinished files
// it removed, each item it put back and each that stays hidden.
void printAbandonedWork(const ZrkArchive::AbandonedWork& work);

} // namespace orvane::cli
