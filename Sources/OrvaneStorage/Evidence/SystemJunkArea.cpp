#include "OrvaneStorage/Evidence/SystemJunkArea.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Evidence/UserTemporaryRoot.hpp"
#include "Platform/PlaceMap.hpp"

#include <string>
#include <vector>

namespace orvane {

bool isSystemJunkArea(std::string_view path, const RuleEngine& rules) {
    // Both the macOS folders and their places here, so that a path of either form counts.
    const std::vector<std::string> fixed = {"/Library/Caches", "/Library/Logs", "/private/var/log"};
    std::vector<std::string> junk = fixed;
    const std::vector<std::string> here = platform::PlaceMap::forHome(rules.home()).folders(fixed);
    junk.insert(junk.end(), here.begin(), here.end());
    for (const std::string& area : junk) {
        if (PathUtil::isSameOrInside(path, area)) {
            return true;
        }
    }
    const auto temporary = userTemporaryRoot(rules);
    return temporary && PathUtil::isSameOrInside(path, *temporary);
}

} // namespace orvane
