// Building the Clean up list: when to rebuild, the rule-based build, publishing a list and the
// debounced check of who decides.

#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Cleanup/IndexedCandidates.hpp"
#include "OrvaneApp/Model/Cleanup/JudgingRun.hpp"
#include "OrvaneApp/Model/Cleanup/RuleProposalGuards.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneCore/Records/AppSettings.hpp"
#include "OrvaneStorage/Evidence/ExtraCandidateSources.hpp"
#include "OrvaneStorage/Guard/CleanupGuard.hpp"
#include "OrvaneStorage/Safety/SafetyPolicy.hpp"
#include "OrvaneStorage/Scanner/PrivacyProtectedLocations.hpp"
#include "OrvaneStorage/Service/StorageService.hpp"

#include <chrono>
#include <exception>
#include <string_view>
#include <utility>

namespace orvane {

namespace {

// Proposals no decider may list: outside the handled folders, holding protected data, or
// managed by the system.
bool neverListed(const CleanupProposal& proposal) {
    return proposal.classification.risk == RiskLevel::protected_ ||
           CleanupGuard::neverRemovable(proposal.guardReason);
}

// The cases go from the most specific to the general: rules the user chose, then a local engine
// without a pinned model, then the fallback reason. When that reason is empty, a default sentence
// takes its place, so the notice always has text.
std::string rulesNotice(const AppSettings& settings, bool pinnedModelKnown,
                        const std::optional<std::string>& fallback) {
    if (settings.decisionsEngine == AIEngine::rules) {
        return "You chose the built-in rules for cleanup decisions. They make cautious "
               "suggestions, and only for well-known junk. An AI can be chosen under "
               "Settings › AI.";
    }
    if (settings.decisionsEngine == AIEngine::local && !pinnedModelKnown) {
        return "This build has no AI model assigned; the built-in rules decide.";
    }
    return fallback.value_or("The built-in rules decide.") +
           " You can change this under Settings › AI.";
}

} // namespace

// Both builds call this before handing work to the pool, so the background step gets a fixed copy
// of the paths and reads no settings itself.
std::vector<std::string> CleanupModel::privacyProtectedPaths() const {
    if (surroundings_.fullDiskAccessGranted() || surroundings_.settings().askPerFolder) {
        return {};
    }
    return PrivacyProtectedLocations::paths(home_);
}

void CleanupModel::refreshProposals(bool force) {
    if (!service_) {
        return;
    }
    // The builds dereference the graph, so none may start without it. The request is kept as a
    // queued flag, and a graph load is started unless one is already running.
    if (!apps_.graph()) {
        setProposalsRefreshQueued(true);
        if (!apps_.graphLoading()) {
            apps_.loadGraph(false);
        }
        return;
    }
    // Only one build runs at a time. Requests made during it collapse into one queued refresh, and
    // `force` is OR-ed in so that a later unforced request cannot erase an earlier forced one.
    if (proposalsLoading_) {
        setProposalsRefreshQueued(true);
        setForceNextProposalRefresh(forceNextProposalRefresh_ || force);
        return;
    }
    // With the window of 180 s, a build started 50 s ago leaves a wait of 130 s; one started 200 s
    // ago gives -20 and the rebuild goes ahead. The constructor sets the date to the distant past,
    // so the first build never waits.
    const double elapsed = clock_.now().secondsSince(proposalsBuiltAt_);
    const double wait = static_cast<double>(proposalsFreshFor.count()) - elapsed;
    if (!force && !forceNextProposalRefresh_ && wait > 0) {
        // One pending timer serves every unforced request within the window.
        if (proposalsRefreshScheduled_) {
            return;
        }
        setProposalsRefreshScheduled(true);
        // Rounded up so that the timer does not aim short of the window's end: 129.9994 s becomes
        // 130000 ms. Rounded down, the callback could find a fraction of a millisecond left and
        // schedule itself again.
        const auto delay =
            std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(wait));
        clock_.schedule(delay, this, [this] {
            // Cleared before the call, because a forced build may have restarted the window
            // meanwhile; the refresh must then be able to schedule a new timer for the remainder.
            setProposalsRefreshScheduled(false);
            refreshProposals(false);
        });
        return;
    }

    const std::optional<std::string> decider = cleanupModelVersion();
    // The flag is used up when the build starts, not when it ends, so a `refreshFullyNext`
    // arriving during the build still counts for the one after it. The build date is also taken at
    // the start.
    setForceNextProposalRefresh(false);
    setProposalsLoading(true);
    setProposalsBuiltAt(clock_.now());
    lastCleanupDecider_ = decider.value_or("rules");
    if (decider && verdicts_) {
        buildWithModel(*decider, verdicts_);
    } else {
        buildWithRules();
    }
}

void CleanupModel::buildWithRules() {
    setDecidingModel(std::nullopt);
    mutateModelCandidates([](std::vector<ModelCandidate>& candidates) { candidates.clear(); });
    setModelNotice(rulesNotice(surroundings_.settings(), assistant_.state().pinned.has_value(),
                               fallbackReason(AITask::decisions)));
    // The background function works on captured values only and never touches `this`; the shared
    // pointers keep the service and the graph alive until it is done.
    runThenApply(
        this,
        [service = service_, graph = apps_.graph(), excluded = privacyProtectedPaths(),
         home = home_, now = clock_.now()] {
            std::vector<CleanupProposal> proposals;
            try {
                proposals =
                    service->cleanupCandidates(ruleProposalLimit, graph.get(), true, excluded);
            } catch (const std::exception&) {
                // The list is still empty here, so a failed query is published as an empty list
                // and does not reach the failure callback below.
                return proposals;
            }
            takeCandidateGuards(proposals,
                                indexedCandidates(*service, *graph, home, excluded, now));
            // No scan of the home reaches the trash of another volume.
            for (ModelCandidate& trash :
                 ExtraCandidateSources(service->planner()).volumeTrashCandidates(now)) {
                // Only the proposal is kept from the candidate, and `neverListed` reads the guard
                // reason from it later, so the reason has to move across first.
                trash.proposal.guardReason = std::move(trash.guardReason);
                proposals.push_back(std::move(trash.proposal));
            }
            return proposals;
        },
        [this](std::vector<CleanupProposal> proposals) {
            applyProposals(std::move(proposals));
            // The loading flag must be down before the queued refresh runs, or `refreshProposals`
            // would merely queue it again. Passing false loses no forced request: that wish is
            // stored in `forceNextProposalRefresh_`.
            setProposalsLoading(false);
            if (proposalsRefreshQueued_) {
                setProposalsRefreshQueued(false);
                refreshProposals(false);
            }
        },
        [this](const std::string& message) {
            warnOfFailedWork(message);
            // Nothing is published on this path, so the previous proposals and ticks stay as they
            // were.
            setProposalsLoading(false);
        },
        pool_);
}

void CleanupModel::applyProposals(std::vector<CleanupProposal> proposals) {
    // What the move always refuses (Kestrin's own data, a standard folder) is not offered.
    const SafetyPolicy& policy = surroundings_.removalPolicy();
    std::erase_if(proposals, [&policy](const CleanupProposal& proposal) {
        return neverListed(proposal) ||
               SafetyPolicy::isFixedRefusal(policy.pathRefusal(proposal.path));
    });
    std::set<std::string> ids;
    for (const CleanupProposal& proposal : proposals) {
        ids.insert(proposal.id);
    }
    std::set<std::string> ticked = selected_;
    std::set<std::string> confirmed = individuallyConfirmed_;
    std::set<std::string> preTicked = preTicked_;
    // Ticks and confirmations are pruned to the ids still listed, but `preTicked` is not: a
    // proposal that disappears and later returns is not ticked automatically a second time.
    std::erase_if(ticked, [&ids](const std::string& id) { return !ids.contains(id); });
    std::erase_if(confirmed, [&ids](const std::string& id) { return !ids.contains(id); });
    // Ticked once per run: a proposal the user unticked stays unticked across rebuilds.
    for (const CleanupProposal& proposal : proposals) {
        // The insert comes last in the condition, so only a proposal that qualifies is recorded;
        // one that becomes selectable in a later build can still get its single automatic tick.
        if (proposal.autoSelectable && !proposal.containsOtherProposals &&
            preTicked.insert(proposal.id).second) {
            ticked.insert(proposal.id);
        }
    }
    // The ticks first, so that a follower of the list finds them matching it.
    setPreTicked(preTicked);
    setSelected(ticked);
    setIndividuallyConfirmed(confirmed);
    mutateProposals(
        [&proposals](std::vector<CleanupProposal>& list) { list = std::move(proposals); });
}

void CleanupModel::deciderMayHaveChanged() {
    // Each change restarts the delay: changes at 0 and 1000 ms lead to one check, at 2500 ms.
    deciderCheck_.cancel();
    deciderCheck_ = clock_.schedule(deciderSettleDelay, this, [this] {
        // Without an earlier build there is nothing to replace; the first refresh determines the
        // decider itself.
        if (!lastCleanupDecider_) {
            return;
        }
        if (cleanupModelVersion().value_or("rules") == *lastCleanupDecider_) {
            return;
        }
        if (modelTask_) {
            modelTask_->cancel();
            setModelTask(std::nullopt);
        }
        // Forced, because a list by the old decider must not stay up for the rest of the fresh
        // window.
        refreshProposals(true);
    });
}

} // namespace orvane
