/*
 * Matches one root against a list of folders by path containment.
 */
#include "OrvaneApp/Model/Index/OnDemandRoots.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"

#include <algorithm>

namespace orvane {

bool isOnDemandRoot(const std::string& root, const std::vector<std::string>& onDemand,
                    const std::string& home) {
    return std::any_of(onDemand.begin(), onDemand.end(), [&](const std::string& folder) {
        // With home /tmp/h and folder /tmp, root /tmp/h/a gives false and root /tmp/x gives true.
        return PathUtil::isSameOrInside(root, folder) &&
               !(PathUtil::isSameOrInside(home, folder) && PathUtil::isSameOrInside(root, home));
    });
}

} // namespace orvane
