/*
 * Answers the cleanup command with JSON. Candidates are gathered anew on each run, judged by the
 * model when listing, and turned into proposals with the stored verdicts applied; then they are
 * either listed or moved to quarantine. An id from an earlier list may therefore no longer match
 * anything when it is applied. The verdict store links the runs: what a list run had judged is
 * read back by a later apply that uses the same version.
 */
#include "OrvaneCLI/AgentCommands.hpp"
#include "OrvaneCLI/AgentContext.hpp"
#include "OrvaneCLI/CandidateDescription.hpp"
#include "OrvaneCLI/CandidateJudging.hpp"
#include "OrvaneCLI/ModelChoice.hpp"
#include "OrvaneCLI/OutcomeProblem.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCLI/SystemHelperCommand.hpp"
#include "OrvaneCore/JSON/PathText.hpp"
#include "OrvaneCore/Stores/UserAuthorization.hpp"
#include "OrvaneStorage/Guard/CleanupGuard.hpp"
#include "OrvaneStorage/Projects/ProjectActivity.hpp"
#include "OrvaneStorage/Verdicts/ModelDecisionList.hpp"
#include "Platform/Trim.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace orvane::cli {

namespace {

const char* const noCandidate = "no such candidate now (run cleanup list again)";

// The candidates' proposals with the stored verdicts of `version` applied, resolved into
// their final order.
std::vector<CleanupProposal> resolvedProposals(const AgentContext& context,
                                               const std::vector<ModelCandidate>& candidates,
                                               const std::optional<std::string>& version) {
    ProjectActivity activity(context.home);
    const Date now = Date::now();
    std::vector<CleanupProposal> proposals;
    proposals.reserve(candidates.size());
    for (const auto& candidate : candidates) {
        // Without a version the verdict stays empty and the proposal counts as unjudged, even if
        // the store holds verdicts of some version.
        std::optional<ModelVerdict> verdict;
        if (version) {
            verdict = context.verdicts->verdict(candidate.evidence, *version);
        }
        proposals.push_back(candidate.applying(verdict, activity, now));
    }
    return ModelDecisionList::resolve(std::move(proposals));
}

// Prints the proposals that pass the filter, with totals that ignore it: the candidate count and
// the recommended count and bytes are the same under each flag.
int list(const std::vector<CleanupProposal>& proposals,
         const std::map<std::string, const ModelCandidate*>& byID, const Arguments& rest,
         const std::optional<std::string>& version, const std::optional<JudgingOutcome>& judged) {
    // The first match in this order wins, not the first flag on the command line: `--all
    // --offered` gives "offered". With no flag, recommended and offered items are shown, while
    // kept and unjudged ones are left out.
    std::string filter = "suggested";
    for (const char* word : {"recommended", "offered", "all"}) {
        if (hasFlag(rest, std::string("--") + word)) {
            filter = word;
            break;
        }
    }
    std::vector<CleanupProposal> recommended;
    JSONValue::Array items;
    for (const auto& proposal : proposals) {
        if (proposal.autoSelectable) {
            recommended.push_back(proposal);
        }
        const std::string itsTier = tier(proposal);
        const bool kept =
            filter == "all" || itsTier == filter ||
            (filter == "suggested" && (itsTier == "recommended" || itsTier == "offered"));
        if (!kept) {
            continue;
        }
        std::optional<ItemEvidence> evidence;
        // A proposal whose id belongs to no candidate is still listed, described without evidence.
        if (const auto found = byID.find(proposal.id); found != byID.end()) {
            evidence = found->second->evidence;
        }
        items.push_back(describe(proposal, evidence));
    }
    const JSONValue listed = JSONValue::object({
        {"decided_by", version ? "model " + *version
                               : std::string("nobody yet: no model is installed in Kestrin (or "
                                             "pass --model <file.gguf>)")},
        {"candidates", static_cast<std::int64_t>(proposals.size())},
        {"recommended",
         JSONValue::object({{"count", static_cast<std::int64_t>(recommended.size())},
                            {"bytes", CleanupPlanner::totals(recommended).allocated}})},
        {"items", items},
    });
    JSONValue::Object document = *listed.objectValue();
    // What this run asked the model and it could not answer stays unjudged; say how much.
    if (judged) {
        document.emplace("unanswered",
                         std::to_string(judged->unusable) + " without a usable answer");
    }
    printJSON(JSONValue(std::move(document)));
    return 0;
}

// The ids of "--ids": split at commas, trimmed of spaces and tabs, empty pieces dropped.
std::set<std::string> wantedIDs(const Arguments& rest) {
    std::set<std::string> ids;
    const std::string text = option(rest, "--ids").value_or("");
    std::size_t start = 0;
    // The bound is inclusive so that the piece after the last comma gets its turn. For "a, b,"
    // (length 5) the pieces are "a", " b" trimmed to "b", and an empty one at 5 that is dropped;
    // then start is 6 and the loop ends.
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view piece =
            platform::trimmed(std::string_view(text).substr(start, comma - start), " \t");
        if (!piece.empty()) {
            ids.insert(std::string(piece));
        }
        start = comma + 1;
    }
    return ids;
}

// The targets of one proposal: its members', or its own.
void addTargets(const CleanupProposal& proposal, std::vector<ActionTarget>& targets) {
    if (!proposal.members) {
        targets.push_back(ActionTarget::fromProposal(proposal, true, std::nullopt));
        return;
    }
    // With members, the proposal itself is not a target: each file becomes one, with its own
    // recorded device and inode. Its position is added to the id, as in "x#0" and "x#1", and the
    // part before "#" later leads a result back to the proposal.
    for (std::size_t index = 0; index < proposal.members->size(); ++index) {
        const FileMember& member = (*proposal.members)[index];
        targets.push_back(ActionTarget{
            .id = proposal.id + "#" + std::to_string(index),
            .path = member.path,
            .identity = FileIdentity{.key = {member.dev, member.inode}, .isDirectory = false},
            .individuallyConfirmed = true,
            .externalRiskHint = std::nullopt,
            .modelApproved = std::nullopt,
            .allocatedSize = member.size,
            .estimatedReclaimable = member.size,
        });
    }
}

// Sorts the wanted ids into refusals and targets, moves the targets in one batch and reports both.
// Without `--confirm` it returns 2 before the quarantine is touched. A refusal does not stop the
// rest, and the return value is 0 even when items were refused or failed.
int apply(const AgentContext& context, const std::vector<CleanupProposal>& proposals,
          const Arguments& rest) {
    if (!hasFlag(rest, "--confirm")) {
        printJSON(JSONValue::object(
            {{"error", "not confirmed"},
             {"hint", "cleanup apply --ids <id,id,…> --confirm  (or --recommended --confirm)"}}));
        return 2;
    }
    context.settleQuarantine();
    std::set<std::string> wanted = wantedIDs(rest);
    if (hasFlag(rest, "--recommended")) {
        for (const auto& proposal : proposals) {
            // `--recommended` skips a proposal that contains others; such a proposal is taken when
            // its own id is given.
            if (proposal.autoSelectable && !proposal.containsOtherProposals) {
                wanted.insert(proposal.id);
            }
        }
    }

    JSONValue::Array refused;
    std::vector<const CleanupProposal*> selected;
    std::set<std::string> found;
    for (const auto& proposal : proposals) {
        if (wanted.contains(proposal.id)) {
            selected.push_back(&proposal);
            found.insert(proposal.id);
        }
    }
    for (const auto& id : wanted) {
        if (!found.contains(id)) {
            refused.push_back(JSONValue::object({{"id", id}, {"why", noCandidate}}));
        }
    }

    std::vector<ActionTarget> targets;
    for (const CleanupProposal* proposal : selected) {
        // The guard is asked first, so a blocked item is refused with its reason and gets no
        // administrator command.
        if (CleanupGuard::blocksRemoval(proposal->guardReason)) {
            refused.push_back(
                JSONValue::object({{"id", proposal->id}, {"why", *proposal->guardReason}}));
        } else if (proposal->needsAdmin.value_or(false)) {
            // Both paths are quoted for the shell, so a space does not split them. The batch name
            // is worked out by `date` when the user runs the command.
            refused.push_back(JSONValue::object({
                {"id", proposal->id},
                {"why", "owned by the system"},
                {"run", "sudo " + shellQuoted(sysHelperPath()) +
                            " quarantine $(date +%Y%m%d-%H%M%S) " + shellQuoted(proposal->path)},
            }));
        } else {
            addTargets(*proposal, targets);
        }
    }

    // The scope is computed from the same list that is moved, so this must come after the last
    // target is added.
    const UserAuthorization confirmation(CleanupExecutor::scopeForQuarantine(targets), false,
                                         Date::now());
    const CleanupBatchResult batch = context.executor->quarantine(targets, confirmation);
    std::int64_t moved = 0;
    std::int64_t bytes = 0;
    JSONValue::Array problems;
    JSONValue::Array movedItems;
    for (const auto& result : batch.results) {
        // A failed result goes to the problems and adds nothing to the sums. Counting is per
        // target: a proposal with three member files can add 3 to `moved`.
        if (auto problem = problemOf(result.path, result.outcome)) {
            problems.emplace_back(std::move(*problem));
            continue;
        }
        ++moved;
        bytes += result.bytes;
        // What the item's guard and its removal's cost said, beside it.
        JSONValue::Object item{{"path", PathText::json(result.path)}};
        // "x#2" is cut to "x"; an id without "#" is kept whole, because find then gives npos.
        const std::string id = result.targetID.substr(0, result.targetID.find('#'));
        const auto proposal = std::find_if(selected.begin(), selected.end(),
                                           [&](const CleanupProposal* p) { return p->id == id; });
        if (proposal != selected.end()) {
            if ((*proposal)->guardReason) {
                item.emplace("guard", *(*proposal)->guardReason);
            }
            if (auto consequence = (*proposal)->consequence()) {
                item.emplace("consequence", std::move(*consequence));
            }
        }
        movedItems.emplace_back(std::move(item));
    }
    printJSON(JSONValue::object({
        {"moved_to_quarantine", moved},
        {"bytes", bytes},
        {"batch", batch.batchID},
        {"note", "items are in Kestrin's quarantine and can be restored with: quarantine restore "
                 "<id>; space is freed when the quarantine is emptied"},
        {"moved", movedItems},
        {"refused", refused},
        {"problems", problems},
    }));
    return 0;
}

} // namespace

// Runs the subcommand named by the first word, or "list" when there are no words. Returns 0 after
// a list, judge or confirmed apply, 2 for an unconfirmed apply, 3 when the index is empty and 64
// for an unknown subcommand.
int agentCleanup(const Arguments& rest) {
    const AgentContext context = AgentContext::make();
    if (context.index->itemCount() == 0) {
        printJSON(JSONValue::object({{"error", "no scan yet"}, {"hint", "run: kestrin scan"}}));
        return 3;
    }
    const std::string subcommand = rest.empty() ? "list" : rest.front();
    const auto chosen = modelChoice(rest);
    const auto candidates = context.candidates(!hasFlag(rest, "--no-duplicates"));

    // An apply does not ask the model; it reads stored verdicts. An unreadable `--limit` counts as
    // no limit.
    std::optional<JudgingOutcome> judged;
    if (chosen && (subcommand == "list" || subcommand == "judge")) {
        const auto limit = option(rest, "--limit");
        judged = judge(candidates, *context.verdicts, chosen->path, chosen->version,
                       limit ? wholeNumber(*limit) : std::nullopt);
    }
    // With no model chosen, `--model-version` can still name the version whose stored verdicts are
    // read.
    const std::optional<std::string> version =
        chosen ? std::optional(chosen->version) : option(rest, "--model-version");

    std::map<std::string, const ModelCandidate*> byID;
    // The map points into `candidates`, which must stay unchanged while it is in use. Of two
    // candidates with the same id, the first is kept.
    for (const auto& candidate : candidates) {
        byID.emplace(candidate.proposal.id, &candidate);
    }
    // Must follow the judging, or verdicts stored a moment ago would be missing from this answer.
    const auto proposals = resolvedProposals(context, candidates, version);

    if (subcommand == "list" || subcommand == "judge") {
        return list(proposals, byID, rest, version, judged);
    }
    if (subcommand == "apply") {
        return apply(context, proposals, rest);
    }
    printJSON(JSONValue::object({{"error", "unknown cleanup command"},
                                 {"commands", JSONValue::array({"list", "judge", "apply"})}}));
    return 64;
}

} // namespace orvane::cli
