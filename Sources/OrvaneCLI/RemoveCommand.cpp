#include "OrvaneCLI/AgentCommands.hpp"
#include "OrvaneCLI/AgentContext.hpp"
#include "OrvaneCLI/OutcomeProblem.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCLI/PathArguments.hpp"
#include "OrvaneCore/JSON/PathText.hpp"
#include "OrvaneCore/Stores/UserAuthorization.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"

#include <map>
#include <sys/stat.h>

namespace orvane::cli {

int agentRemove(const Arguments& rest) {
    const auto paths = positionals(rest);
    if (!hasFlag(rest, "--confirm") || paths.empty()) {
        printJSON(JSONValue::object({{"error", "usage: remove <path>… --confirm"},
                                     {"note", "items go to the quarantine and can be restored"}}));
        return 2;
    }
    const AgentContext context = AgentContext::make();
    context.settleQuarantine();

    JSONValue::Array moved;
    JSONValue::Array problems;
    std::vector<ActionTarget> targets;
    for (const auto& typed : paths) {
        const std::string path = standardized(typed, context.home);
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            problems.push_back(
                JSONValue::object({{"path", PathText::json(path)}, {"why", "does not exist"}}));
            continue;
        }
        const std::int64_t size = SystemData::sizeOnDisk(path);
        targets.push_back(ActionTarget{
            .id = path,
            .path = path,
            .identity = FileIdentity::of(status),
            .individuallyConfirmed = true,
            .externalRiskHint = std::nullopt,
            .modelApproved = std::nullopt,
            .allocatedSize = size,
            .estimatedReclaimable = size,
        });
    }

    // What the user confirms by naming a guarded item, and what removing it costs: said
    // beside each item that moves.
    std::map<std::string, std::string> guards;
    std::map<std::string, std::string> consequences;
    for (const ActionTarget& target : targets) {
        if (auto guard = context.validator->guardReason(target)) {
            guards.emplace(target.path, std::move(*guard));
        }
        if (auto consequence = context.rules->classify(target.path, target.identity.isDirectory)
                                   .ruleConsequence()) {
            consequences.emplace(target.path, std::move(*consequence));
        }
    }

    const UserAuthorization confirmation(CleanupExecutor::scopeForQuarantine(targets), false,
                                         Date::now());
    const CleanupBatchResult batch = context.executor->quarantine(targets, confirmation);
    for (const auto& result : batch.results) {
        if (auto why = outcomeProblem(result.outcome)) {
            problems.push_back(JSONValue::object(
                {{"path", PathText::json(result.path)}, {"why", std::move(*why)}}));
        } else if (const auto* quarantined =
                       std::get_if<CleanupOutcomes::Quarantined>(&result.outcome)) {
            JSONValue::Object item{{"path", PathText::json(result.path)},
                                   {"quarantine_id", quarantined->itemID}};
            if (const auto guard = guards.find(result.path); guard != guards.end()) {
                item.emplace("guard", guard->second);
            }
            if (const auto consequence = consequences.find(result.path);
                consequence != consequences.end()) {
                item.emplace("consequence", consequence->second);
            }
            moved.emplace_back(std::move(item));
        } else {
            moved.push_back(JSONValue::object({{"path", PathText::json(result.path)}}));
        }
    }
    const bool movedAny = !moved.empty();
    printJSON(JSONValue::object({{"moved_to_quarantine", moved}, {"problems", problems}}));
    // Nothing moved is a failure for a script, even though each problem says why.
    return movedAny ? 0 : 1;
}

} // namespace orvane::cli
