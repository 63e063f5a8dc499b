#pragma once
// Which start-up items the tab lists: those of the chosen scope whose file is not gone, in the
// inventory's order (the tab never sorts). Pure.

#include "OrvaneMetrics/Health/StartupItem.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

// The scope picker: 0 every item, 1 the user's own, anything else those set up for every user.
bool startupItemInScope(const StartupItem& item, int scope);

// The items of `scope` whose file is not gone (moved to the quarantine with a folder of it, or
// compressed in place), in the given order.
std::vector<StartupItem> startupItemsInScope(const std::vector<StartupItem>& items, int scope,
                                             const std::set<std::string>& removed,
                                             const std::set<std::string>& compressed);

// The fields a search looks in: label, program, maker and file, absent ones left out.
std::vector<std::optional<std::string>> startupSearchFields(const StartupItem& item);

// How many items the "At login" tab counts: none for an empty inventory, otherwise those whose
// file is not gone (whatever their scope).
std::optional<std::int64_t> startupItemCount(const std::vector<StartupItem>& items,
                                             const std::set<std::string>& removed,
                                             const std::set<std::string>& compressed);

} // namespace orvane
