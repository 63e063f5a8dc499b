/*
 * Turns a stored pid and start time into a process handle, giving nothing for pids below 2 or a
 * process that exits during the check.
 */
#include "OrvaneMetrics/Policies/ProcessIdentityCheck.hpp"

#include "Platform/SharedBootTime.hpp"

namespace orvane {

std::optional<platform::ProcessHandle> openVerifiedProcess(const ProcessIdentity& identity) {
    if (identity.pid < 2) {
        return std::nullopt;
    }
    auto handle = platform::ProcessHandle::open(identity.pid);
    if (!handle || platform::stableProcessStartTime(identity.pid) != identity.startTime ||
        handle->hasExited()) {
        return std::nullopt;
    }
    return handle;
}

} // namespace orvane
