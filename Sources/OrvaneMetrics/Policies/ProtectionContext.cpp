#include "OrvaneMetrics/Policies/ProtectionContext.hpp"

#include "OrvaneMetrics/Policies/AudioActivity.hpp"

#include <unistd.h>

namespace orvane {

ProtectionContext ProtectionContext::current() {
    return ProtectionContext{
        ::getuid(), ::getpid(), frontmostApplicationPID(), AudioActivity::shared().activePIDs(),
        {},         0};
}

std::optional<std::int32_t> ProtectionContext::frontmostApplicationPID() {
    return std::nullopt;
}

} // namespace orvane
