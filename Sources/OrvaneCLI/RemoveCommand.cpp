/*
 * Removes the paths named on the command line and prints one JSON document of what moved, what was
 * deleted and what went wrong. Each path is first turned into a target with its identity and size;
 * a target in another volume's trash is deleted at once if the flag asks for it, and the others
 * are gathered and moved to the quarantine as one batch. A problem with one path is recorded and
 * does not stop the others. The quarantine is settled before any path is looked at.
 */
#include "OrvaneCLI/AgentCommands.hpp"
#include "OrvaneCLI/AgentContext.hpp"
#include "OrvaneCLI/OutcomeProblem.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCLI/PathArguments.hpp"
#include "OrvaneCore/JSON/PathText.hpp"
#include "OrvaneCore/Stores/UserAuthorization.hpp"
#include "OrvaneStorage/Quarantine/TrashCompanion.hpp"
#include "OrvaneStorage/Safety/VolumeTrash.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"

#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::cli {

namespace {

constexpr const char* permanently = "--delete-permanently";

// The contents of a trash of another volume are emptied in place, named and confirmed as
// such, together with the records of what they held (TrashCompanion): the quarantine,
// which keeps what it holds on its own volume, cannot take them.
void deleteInPlace(const AgentContext& context, const ActionTarget& target,
                   JSONValue::Array& deleted, JSONValue::Array& problems) {
    // The target comes first and its companion second, so the records are deleted only once the
    // contents they describe are gone.
    std::vector<ActionTarget> work{target};
    if (auto companion = TrashCompanion::of(target)) {
        work.push_back(std::move(*companion));
    }
    for (const ActionTarget& item : work) {
        // Each item gets its own authorization, its scope computed from that item alone, so the
        // confirmation for the target does not stretch to the companion.
        const UserAuthorization confirmation(CleanupExecutor::scopeForPermanentDelete(item), false,
                                             Date::now());
        const CleanupItemResult result = context.executor->deletePermanently(item, confirmation);
        // The first problem ends the work. If the target fails, the companion is left alone; if
        // only the companion fails, the target is already listed as deleted and the problem is
        // listed as well.
        if (auto problem = problemOf(result.path, result.outcome)) {
            problems.emplace_back(std::move(*problem));
            return;
        }
        deleted.push_back(JSONValue::object(
            {{"path", PathText::json(result.path)}, {"bytes", item.allocatedSize}}));
    }
}

} // namespace

int agentRemove(const Arguments& rest) {
    const auto paths = positionals(rest);
    // Checked before the context is made, so a call without the flag or without paths settles and
    // touches nothing.
    if (!hasFlag(rest, "--confirm") || paths.empty()) {
        printJSON(JSONValue::object({{"error", "usage: remove <path>… --confirm"},
                                     {"note", "items go to the quarantine and can be restored"}}));
        return 2;
    }
    const bool deletePermanently = hasFlag(rest, permanently);
    const AgentContext context = AgentContext::make();
    context.settleQuarantine();

    JSONValue::Array moved;
    JSONValue::Array deleted;
    JSONValue::Array problems;
    std::vector<ActionTarget> targets;
    for (const auto& typed : paths) {
        const std::string path = standardized(typed, context.home);
        struct stat status {};
        // lstat looks at a symbolic link itself, so a link whose destination is gone can still be
        // removed, and the identity below is the link's own.
        if (::lstat(path.c_str(), &status) != 0) {
            problems.push_back(
                JSONValue::object({{"path", PathText::json(path)}, {"why", "does not exist"}}));
            continue;
        }
        const std::int64_t size = SystemData::sizeOnDisk(path);
        ActionTarget target{
            .id = path,
            .path = path,
            .identity = FileIdentity::of(status),
            .individuallyConfirmed = true,
            .externalRiskHint = std::nullopt,
            .modelApproved = std::nullopt,
            .allocatedSize = size,
            .estimatedReclaimable = size,
        };
        // The flag alone deletes nothing: the path must also lie in such a trash. With the flag
        // and one path in a trash and one in the home folder, the first is deleted in place and
        // the second still goes to the quarantine.
        if (deletePermanently && VolumeTrash::holding(path, ::getuid())) {
            deleteInPlace(context, target, deleted, problems);
        } else {
            targets.push_back(std::move(target));
        }
    }

    // What the user confirms by naming a guarded item, and what removing it costs: said
    // beside each item that moves.
    std::map<std::string, std::string> guards;
    // Both maps are filled before the batch runs, while the items are still at their paths, and
    // are looked up by the result's path afterwards.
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

    // The scope is computed from the complete list, so targets must not change between this line
    // and the call that moves them.
    const UserAuthorization confirmation(CleanupExecutor::scopeForQuarantine(targets), false,
                                         Date::now());
    const CleanupBatchResult batch = context.executor->quarantine(targets, confirmation);
    for (const auto& result : batch.results) {
        if (auto problem = problemOf(result.path, result.outcome)) {
            problems.emplace_back(std::move(*problem));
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
            // An outcome that is neither a problem nor a quarantined item is still listed as
            // moved, but without an id.
            moved.push_back(JSONValue::object({{"path", PathText::json(result.path)}}));
        }
    }
    // One success is enough for exit code 0: of three paths with one missing and two moved, the
    // result is 0 with one problem listed.
    const bool changedAny = !moved.empty() || !deleted.empty();
    JSONValue::Object document{{"moved_to_quarantine", moved}, {"problems", problems}};
    // With the flag the key is there even when the list is empty; without it the key is left out.
    if (deletePermanently) {
        document.emplace("deleted_permanently", deleted);
    }
    printJSON(JSONValue(std::move(document)));
    // Nothing moved is a failure for a script, even though each problem says why.
    return changedAny ? 0 : 1;
}

} // namespace orvane::cli
