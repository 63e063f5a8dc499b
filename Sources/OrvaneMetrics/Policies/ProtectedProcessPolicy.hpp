#pragma once

#include "OrvaneMetrics/Policies/ProtectionContext.hpp"
#include "OrvaneMetrics/Policies/ProtectionDecision.hpp"
#include "OrvaneMetrics/Snapshots/ProcessSample.hpp"

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace orvane {

// The one decision whether a process may be touched by a policy. Pure: no system calls.
class ProtectedProcessPolicy {
public:
    ProtectedProcessPolicy() = delete;

    // The system, security and audio infrastructure of this system (init and its services,
    // the display server, compositors, shells, panels and display managers, the session,
    // settings and portal services, the sound servers, the message bus, the network, secret
    // and privilege services, the debuggers) and the product's own programs, compared
    // exactly with the process name; and the beginnings of the names of whole families of
    // them ("kwin" for kwin_x11 and kwin_wayland).
    static const std::set<std::string, std::less<>>& protectedNames();
    static const std::array<std::string_view, 7> protectedPrefixes;
    // Lower case, tried in order; the first found in the search text is named.
    static const std::array<std::string_view, 25> securityKeywords;
    // Tried in order as prefixes of the executable path: the folders of this system's own
    // services and their helpers (never the folders of programs).
    static const std::array<std::string_view, 7> systemFolders;

    // Why no process of the name `name` is ever limited, before any runs: the protected
    // names and families (compared without letter case, as a CPU-limit rule's name is) and
    // the security keywords; none for any other name.
    static std::optional<std::string> nameRefusal(std::string_view name);

    static ProtectionDecision evaluate(const ProcessSample& process,
                                       const ProtectionContext& context, bool forThrottling,
                                       bool allowSystemBinaries);
};

} // namespace orvane
