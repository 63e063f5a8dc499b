#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Archive/ArchivePlacing.hpp"

namespace orvane {
class CleanupExecutor;
}

namespace orvane::ZrkArchive {

// A Displace that moves each item into the quarantine through `executor`, confirmed on its
// own as the user's choice to replace it (the authorisation is dated by `clock`), so that a
// replaced item can be put back. The executor must outlive the function.
Displace quarantineDisplacer(CleanupExecutor& executor, Clock clock = systemClock());

} // namespace orvane::ZrkArchive
