#pragma once

#include "OrvaneMetrics/Policies/ProtectionContext.hpp"
#include "OrvaneMetrics/Policies/ProtectionDecision.hpp"
#include "OrvaneMetrics/Snapshots/ProcessSample.hpp"

#include <array>
#include <set>
#include <string>
#include <string_view>

namespace orvane {

// The one decision whether a process may be touched by a policy. Pure: no system calls.
class ProtectedProcessPolicy {
public:
    ProtectedProcessPolicy() = delete;

    // Names compared exactly with the process name.
    static const std::set<std::string, std::less<>>& protectedNames();
    // Lower case, tried in order; the first found in the search text is named.
    static const std::array<std::string_view, 25> securityKeywords;
    // Tried in order as prefixes of the executable path.
    static const std::array<std::string_view, 8> systemFolders;

    static ProtectionDecision evaluate(const ProcessSample& process,
                                       const ProtectionContext& context, bool forThrottling,
                                       bool allowSystemBinaries);
};

} // namespace orvane
