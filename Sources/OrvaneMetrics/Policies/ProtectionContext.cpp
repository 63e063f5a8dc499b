#include "OrvaneMetrics/Policies/ProtectionContext.hpp"

#include "OrvaneMetrics/Policies/AudioActivity.hpp"

#include <unistd.h>

namespace orvane {

// No system uid is set: run by a user, root's processes already belong to another user; run
// by root, holding back root's own processes would leave the administrator nothing to limit.
ProtectionContext ProtectionContext::current() {
    return ProtectionContext{
        ::getuid(), ::getpid(), frontmostApplicationPID(), AudioActivity::shared().activePIDs(),
        {},         std::nullopt};
}

std::optional<std::int32_t> ProtectionContext::frontmostApplicationPID() {
    return std::nullopt;
}

} // namespace orvane
