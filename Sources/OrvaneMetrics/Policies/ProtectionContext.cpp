#include "OrvaneMetrics/Policies/ProtectionContext.hpp"

#include "OrvaneMetrics/Policies/AudioActivity.hpp"
#include "Platform/FrontWindow.hpp"

#include <unistd.h>

namespace orvane {

// No system uid is set: run by a user, root's processes already belong to another user; run
// by root, holding back root's own processes would leave the administrator nothing to limit.
ProtectionContext ProtectionContext::current() {
    const auto front = platform::FrontWindow::query();
    return ProtectionContext{::getuid(),
                             ::getpid(),
                             front.pid ? std::optional<std::int32_t>(*front.pid) : std::nullopt,
                             AudioActivity::shared().activePIDs(),
                             {},
                             std::nullopt,
                             front.knowable};
}

std::optional<std::int32_t> ProtectionContext::frontmostApplicationPID() {
    const auto front = platform::FrontWindow::query();
    return front.pid ? std::optional<std::int32_t>(*front.pid) : std::nullopt;
}

bool ProtectionContext::frontmostApplicationKnowable() {
    return platform::FrontWindow::query().knowable;
}

} // namespace orvane
