#include "OrvaneCLI/AgentCommands.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCLI/SystemRoot.hpp"
#include "OrvaneCore/JSON/PathText.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"

#include <algorithm>
#include <unistd.h>

namespace orvane::cli {

int agentSystemData() noexcept {
    try {
        auto items = SystemData::scan(SystemRoot::fromEnvironment().path(),
                                      /*minBytes=*/1'048'576, Date::now(),
                                      /*entryBudget=*/3'000'000);
        std::stable_sort(items.begin(), items.end(),
                         [](const auto& a, const auto& b) { return a.bytes > b.bytes; });
        std::int64_t total = 0;
        JSONValue::Array listed;
        for (const auto& item : items) {
            total += item.bytes;
            listed.push_back(JSONValue::object({
                {"path", PathText::json(item.path)},
                {"bytes", item.bytes},
                {"files", item.files},
                {"modified_days", item.modifiedDays},
                {"what", item.area},
                {"removable", item.removable},
            }));
        }
        printJSON(JSONValue::object(
            {{"administrator", ::getuid() == 0}, {"bytes", total}, {"items", listed}}));
    } catch (const std::exception&) {
        // The scan itself never throws; only memory can run out here, and then there is
        // nothing sensible to print.
        printJSON(JSONValue::object(
            {{"administrator", ::getuid() == 0}, {"bytes", 0}, {"items", JSONValue::Array{}}}));
    }
    return 0;
}

} // namespace orvane::cli
