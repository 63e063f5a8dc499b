#include "OrvaneCLI/AgentCommands.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCLI/SystemRoot.hpp"
#include "OrvaneCore/JSON/PathText.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "OrvaneStorage/SystemData/PackageDownloads.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "OrvaneStorage/SystemData/TemporaryEntryHold.hpp"

#include <algorithm>
#include <unistd.h>

namespace orvane::cli {

int agentSystemData() noexcept {
    try {
        const std::string root = SystemRoot::fromEnvironment().path();
        const Date now = Date::now();
        auto items = SystemData::scan(root, /*minBytes=*/1'048'576, now,
                                      /*entryBudget=*/3'000'000);
        std::stable_sort(items.begin(), items.end(),
                         [](const auto& a, const auto& b) { return a.bytes > b.bytes; });
        std::int64_t total = 0;
        JSONValue::Array listed;
        SystemData::RemovalChecker removals(root);
        for (auto& [item, hold] : SystemData::asSeenBy(std::move(items), root, ::getuid(), now,
                                                       RuleEngine::userTempRoot())) {
            std::optional<std::string> why;
            if (hold) {
                why = SystemData::sentence(*hold);
            }
            if (!item.removable && !why) {
                const auto refusal = removals.refusal(item.path);
                why = refusal ? refusal->description() : "the system manages this itself";
            }
            total += item.bytes;
            JSONValue::Object members{
                {"path", PathText::json(item.path)},
                {"bytes", item.bytes},
                {"files", item.files},
                {"modified_days", item.modifiedDays},
                {"what", item.area},
                {"removable", item.removable},
            };
            if (why) {
                members.emplace("why_not", *why);
            }
            // Emptied by the package manager's own command, never file by file.
            if (item.path == SystemData::packageDownloads && PackageDownloads::offer(root)) {
                members.emplace("command", std::string(SystemData::packageDownloadsCommand));
            }
            listed.emplace_back(std::move(members));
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
