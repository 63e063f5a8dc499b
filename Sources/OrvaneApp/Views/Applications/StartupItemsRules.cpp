/*
 * Filters copies of the inventory's items by scope and by whether their file is gone. The list and
 * the tab's count share the same filter, so they agree on what is gone.
 */
#include "OrvaneApp/Views/Applications/StartupItemsRules.hpp"

#include "OrvaneApp/Views/Applications/ApplicationsRules.hpp"

namespace orvane {

bool startupItemInScope(const StartupItem& item, int scope) {
    switch (scope) {
    case 0:
        return true;
    case 1:
        return item.domain == StartupScope::userAgent;
    default:
        return item.domain != StartupScope::userAgent;
    }
}

std::vector<StartupItem> startupItemsInScope(const std::vector<StartupItem>& items, int scope,
                                             const std::set<std::string>& removed,
                                             const std::set<std::string>& compressed) {
    std::vector<StartupItem> shown;
    for (const auto& item : items) {
        if (startupItemInScope(item, scope) && !pathIsGone(item.plistPath, removed, compressed)) {
            shown.push_back(item);
        }
    }
    return shown;
}

// Absent fields keep their place as nullopt; the caller has to expect them.
std::vector<std::optional<std::string>> startupSearchFields(const StartupItem& item) {
    return {item.label, item.program, item.ownerGuess, item.plistPath};
}

// An empty inventory gives no number, whereas three items whose files are all gone give 0. Scope 0
// lets each item pass, so only gone files lower the count.
std::optional<std::int64_t> startupItemCount(const std::vector<StartupItem>& items,
                                             const std::set<std::string>& removed,
                                             const std::set<std::string>& compressed) {
    if (items.empty()) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(startupItemsInScope(items, 0, removed, compressed).size());
}

} // namespace orvane
