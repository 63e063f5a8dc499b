// Building the Clean up list: when to rebuild, the rule-based build, publishing a list and the
// debounced check of who decides.

#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/AppModelServices.hpp"
#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/RunThenApply.hpp"
#include "OrvaneStorage/Guard/CleanupGuard.hpp"
#include "OrvaneStorage/Safety/SafetyPolicy.hpp"
#include "OrvaneStorage/Scanner/PrivacyProtectedLocations.hpp"

#include <chrono>
#include <exception>
#include <string_view>
#include <utility>

namespace orvane {

namespace {

// Proposals no decider may list: outside the handled folders, holding protected data, or
// managed by the system.
bool neverListed(const CleanupProposal& proposal) {
    // Either finding is enough: a protected risk class drops a proposal whatever the guard said,
    // and a never-removable guard reason drops it whatever its risk class.
    return proposal.classification.risk == RiskLevel::protected_ ||
           CleanupGuard::neverRemovable(proposal.guardReason);
}

std::string rulesNotice(const AppSettings& settings, bool pinnedModelKnown,
                        const std::optional<std::string>& fallback) {
    // Tested first because rules chosen on purpose are no fallback, so no reason for one is given.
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

// The result is handed to the candidate scan as the paths to leave out; an empty list leaves
// nothing out.
std::vector<std::string> AppModel::privacyProtectedPaths() const {
    if (fullDiskAccessGranted_ || settings_.askPerFolder) {
        return {};
    }
    return PrivacyProtectedLocations::paths(services_.home);
}

// Passes a series of gates before any build starts: a service, a loaded app graph, no build under
// way, and a list that is stale or a forced request. A request stopped at a later gate than the
// first is remembered by a flag or a timer.
void AppModel::refreshProposals(bool force) {
    if (!storage_.service) {
        return;
    }
    if (!apps_->graph()) {
        mutateStorage([](StorageState& state) { state.proposalsRefreshQueued = true; });
        if (!apps_->graphLoading()) {
            apps_->loadGraph(false);
        }
        return;
    }
    // Only one build runs at a time. Requests made meanwhile merge into one queued refresh, and
    // the force flag is combined with "or" so that a later unforced request cannot cancel an
    // earlier forced one.
    if (storage_.proposalsLoading) {
        mutateStorage([force](StorageState& state) {
            state.proposalsRefreshQueued = true;
            state.forceNextProposalRefresh = state.forceNextProposalRefresh || force;
        });
        return;
    }
    // With a freshness of 60 seconds and a list built 45 seconds ago, wait is 15 and the rebuild
    // is put off by that long; at 70 seconds wait is -10 and the build starts now.
    const double elapsed = clock_.now().secondsSince(storage_.proposalsBuiltAt);
    const double wait = static_cast<double>(proposalsFreshFor.count()) - elapsed;
    if (!force && !storage_.forceNextProposalRefresh && wait > 0) {
        // One pending timer serves all early requests.
        if (storage_.proposalsRefreshScheduled) {
            return;
        }
        mutateStorage([](StorageState& state) { state.proposalsRefreshScheduled = true; });
        // Rounded up so that the timer does not fire while a fraction of a millisecond is still
        // left, which would only schedule another one.
        const auto delay =
            std::chrono::ceil<std::chrono::milliseconds>(std::chrono::duration<double>(wait));
        clock_.schedule(delay, this, [this] {
            // Cleared before the call, since a refresh that still finds the list fresh would
            // otherwise return without setting a new timer.
            mutateStorage([](StorageState& state) { state.proposalsRefreshScheduled = false; });
            refreshProposals(false);
        });
        return;
    }

    const std::optional<std::string> decider = cleanupModelVersion();
    // The loading flag is set before either build starts, and freshness counts from the start of
    // the build, not from its end.
    mutateStorage([now = clock_.now()](StorageState& state) {
        state.forceNextProposalRefresh = false;
        state.proposalsLoading = true;
        state.proposalsBuiltAt = now;
    });
    lastCleanupDecider = decider.value_or("rules");
    if (decider && storage_.verdicts) {
        buildWithModel(*decider, storage_.verdicts);
    } else {
        buildWithRules();
    }
}

void AppModel::buildWithRules() {
    mutateStorage([notice = rulesNotice(settings_, assistant_->state().pinned.has_value(),
                                        fallbackReason(AITask::decisions))](StorageState& state) {
        state.decidingModel.reset();
        state.modelCandidates.clear();
        state.modelNotice = notice;
    });
    runThenApply(
        this,
        [service = storage_.service, graph = apps_->graph(), excluded = privacyProtectedPaths()] {
            // A scan that throws yields an empty list and takes the ordinary apply path, so the
            // loading flag is still cleared and a queued refresh still runs.
            try {
                return service->cleanupCandidates(ruleProposalLimit, graph.get(), true, excluded);
            } catch (const std::exception&) {
                return std::vector<CleanupProposal>{};
            }
        },
        [this](std::vector<CleanupProposal> proposals) {
            applyProposals(std::move(proposals));
            // Must come before the queued refresh, which would otherwise see a build under way and
            // merely queue itself again. Passing false there loses nothing, as a forced request is
            // kept in forceNextProposalRefresh.
            mutateStorage([](StorageState& state) { state.proposalsLoading = false; });
            if (storage_.proposalsRefreshQueued) {
                mutateStorage([](StorageState& state) { state.proposalsRefreshQueued = false; });
                refreshProposals(false);
            }
        },
        [this](const std::string& message) {
            warnOfFailedWork(message);
            mutateStorage([](StorageState& state) { state.proposalsLoading = false; });
        },
        storagePool_);
}

void AppModel::applyProposals(std::vector<CleanupProposal> proposals) {
    // What the move always refuses (Kestrin's own data, a standard folder) is not offered.
    const SafetyPolicy& policy = removalPolicy();
    std::erase_if(proposals, [&policy](const CleanupProposal& proposal) {
        return neverListed(proposal) ||
               SafetyPolicy::isFixedRefusal(policy.pathRefusal(proposal.path));
    });
    mutateStorage([&proposals](StorageState& state) {
        state.proposals = std::move(proposals);
        std::set<std::string> ids;
        for (const CleanupProposal& proposal : state.proposals) {
            ids.insert(proposal.id);
        }
        // Ticks and confirmations survive a rebuild only for ids still listed, so a proposal that
        // drops out and returns later has to be confirmed again.
        std::erase_if(state.selected, [&ids](const std::string& id) { return !ids.contains(id); });
        std::erase_if(state.individuallyConfirmed,
                      [&ids](const std::string& id) { return !ids.contains(id); });
        // Ticked once per run: a proposal the user unticked stays unticked across rebuilds.
        for (const CleanupProposal& proposal : state.proposals) {
            // The insertion comes last on purpose: a proposal that is not yet eligible does not
            // use up its single automatic tick.
            if (proposal.autoSelectable && !proposal.containsOtherProposals &&
                state.preTicked.insert(proposal.id).second) {
                state.selected.insert(proposal.id);
            }
        }
    });
}

// Each call restarts the delay, so a burst of changes leads to one comparison after things have
// settled.
void AppModel::cleanupDeciderMayHaveChanged() {
    deciderCheck.cancel();
    deciderCheck = clock_.schedule(deciderSettleDelay, this, [this] {
        if (!lastCleanupDecider) {
            return;
        }
        if (cleanupModelVersion().value_or("rules") == *lastCleanupDecider) {
            return;
        }
        if (storage_.modelTask) {
            storage_.modelTask->cancel();
            mutateStorage([](StorageState& state) { state.modelTask.reset(); });
        }
        // Forced, because a list by the former decider may still be within its freshness period.
        refreshProposals(true);
    });
}

} // namespace orvane
