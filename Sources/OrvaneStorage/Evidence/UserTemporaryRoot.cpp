/*
 * Searches the system data areas in two passes, so an area under the folders prefix wins even when
 * the user's own temporary folder is listed before it.
 */
#include "OrvaneStorage/Evidence/UserTemporaryRoot.hpp"

namespace orvane {

std::optional<std::string> userTemporaryRoot(const RuleEngine& rules) {
    const auto& areas = rules.systemDataAreas();
    for (const std::string& area : areas) {
        if (area.starts_with("/private/var/folders/")) {
            return area;
        }
    }
    const auto own = RuleEngine::userTempRoot();
    for (const std::string& area : areas) {
        if (own && area == *own) {
            return area;
        }
    }
    return std::nullopt;
}

} // namespace orvane
