// Judging the Clean up list with a language model: publishing the verdicts, the local pass
// one item at a time and the cloud pass in batches.

#include "OrvaneAI/Cloud/CloudError.hpp"
#include "OrvaneAI/Prompts/PromptLibrary.hpp"
#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/AppModelServices.hpp"
#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/Assistant/JudgingRun.hpp"
#include "OrvaneApp/Model/Assistant/ModelAnswers.hpp"
#include "OrvaneApp/Model/RunThenApply.hpp"
#include "OrvaneStorage/Projects/ProjectActivity.hpp"
#include "OrvaneStorage/Verdicts/ModelDecisionList.hpp"

#include <algorithm>
#include <utility>

namespace orvane {

namespace {

// The list is republished after every this many local answers.
constexpr std::size_t localPublishEvery = 5;
// A local pass stops at this many unusable answers in a row.
constexpr int localFailuresToStop = 3;

constexpr const char* localStopNotice =
    "The AI model stopped answering, so the remaining items are not judged. Check the model in "
    "Settings › Local model, then rebuild the list.";

} // namespace

// Rebuilds every proposal from the stored verdicts instead of patching the list, so it can be
// called at any point of a pass and shows whatever has been judged so far.
void AppModel::publishModelDecisions() {
    if (!storage_.decidingModel || !storage_.verdicts) {
        return;
    }
    // One activity record and one time serve all candidates, so they are weighed against the same
    // moment.
    ProjectActivity activity(services_.home);
    const Date now = clock_.now();
    std::vector<CleanupProposal> proposals;
    proposals.reserve(storage_.modelCandidates.size());
    for (const ModelCandidate& candidate : storage_.modelCandidates) {
        proposals.push_back(candidate.applying(
            storage_.verdicts->verdict(candidate.evidence, *storage_.decidingModel), activity,
            now));
    }
    applyProposals(ModelDecisionList::resolve(std::move(proposals)));
}

// Returns null when every candidate already has a verdict from this model version; the counts are
// updated, but no task is set. Otherwise the pass counts as running from here on.
std::shared_ptr<JudgingRun> AppModel::setUpJudging(const std::string& modelVersion,
                                                   std::shared_ptr<ModelVerdictStore> store) {
    // What can be pre-selected gets its verdict first.
    std::vector<ModelCandidate> ordered = storage_.modelCandidates;
    // Candidates without a guard reason move to the front and both groups keep their order:
    // guarded A, free B, guarded C, free D become B, D, A, C.
    std::stable_partition(ordered.begin(), ordered.end(),
                          [](const ModelCandidate& candidate) { return !candidate.guardReason; });
    auto run = std::make_shared<JudgingRun>();
    run->modelVersion = modelVersion;
    run->store = std::move(store);
    for (ModelCandidate& candidate : ordered) {
        // Stored verdicts are not asked for again, so a pass that was cut short goes on where it
        // stopped.
        if (!run->store->verdict(candidate.evidence, modelVersion)) {
            run->pending.push_back(std::move(candidate));
        }
    }
    // Moving candidates out above leaves the vector's length as it was, so the total still holds.
    // With 10 candidates of which 4 are pending, the state shows 10 to judge and 6 judged.
    const auto total = static_cast<std::int64_t>(ordered.size());
    const auto pending = static_cast<std::int64_t>(run->pending.size());
    mutateStorage([total, pending](StorageState& state) {
        state.modelToJudge = total;
        state.modelJudged = total - pending;
    });
    if (run->pending.empty()) {
        return nullptr;
    }
    // A task in the state marks a running pass: both the local and the cloud side refuse to start
    // while it is set.
    mutateStorage([&run](StorageState& state) { state.modelTask = run->task; });
    judgingCancel_.hold(run->task);
    return run;
}

void AppModel::judgePending(const std::string& modelVersion,
                            std::shared_ptr<ModelVerdictStore> store) {
    // The version's prefix alone chooses between the cloud pass and the local one.
    if (modelVersion.starts_with("cloud:")) {
        judgeWithCloud(modelVersion, std::move(store));
        return;
    }
    // Candidates that arrive during a local pass are not lost by this return: `endLocalPass` calls
    // here again once the pass has taken all its items.
    if (!assistant_->state().engine || storage_.modelTask) {
        return;
    }
    if (auto run = setUpJudging(modelVersion, std::move(store))) {
        run->engine = assistant_->state().engine;
        judgeNextItem(std::move(run));
    }
}

// One turn of a loop that runs through callbacks: this asks about one item, `localAnswer` stores
// the result, moves `next` on and calls back here. No second question is sent before the first is
// answered.
void AppModel::judgeNextItem(std::shared_ptr<JudgingRun> run) {
    if (run->task.isCancelled()) {
        return;
    }
    if (run->next == run->pending.size()) {
        endLocalPass(run, true);
        return;
    }
    // The evidence is turned into JSON before the work starts, and the work gets its own engine,
    // item and stop token, so the background never touches `run`.
    runThenApply(
        this,
        [engine = run->engine, item = run->pending[run->next].evidence.json(),
         stop = run->task.token()] { return engine->classify(item, stop); },
        [this, run](std::optional<ModelClassification> answer) {
            localAnswer(run, std::move(answer));
        },
        warnOfFailedWork, storagePool_);
}

void AppModel::localAnswer(const std::shared_ptr<JudgingRun>& run,
                           std::optional<ModelClassification> answer) {
    // A pass cancelled while its model thought stores nothing: the answer may be the
    // cancellation itself.
    if (run->task.isCancelled()) {
        return;
    }
    const ModelCandidate& candidate = run->pending[run->next];
    if (answer) {
        run->store->store(ModelAnswers::verdict(*answer, run->modelVersion), candidate.evidence);
        run->failuresInARow = 0;
    } else if (run->failuresInARow + 1 >= localFailuresToStop) {
        // With a limit of 3, the first and second failures in a row store a fallback, while the
        // third stores nothing and ends the pass. That item and the ones after it stay pending. A
        // usable answer in between sets the count back to 0.
        mutateStorage([](StorageState& state) { state.modelNotice = localStopNotice; });
        endLocalPass(run, false);
        return;
    } else {
        // The fallback is stored like a verdict, so a later pass with the same model version does
        // not ask about this item again.
        run->store->store(
            ModelAnswers::fallback(ModelAnswers::localFallbackReason, run->modelVersion),
            candidate.evidence);
        ++run->failuresInARow;
    }
    mutateStorage([](StorageState& state) { ++state.modelJudged; });
    // `position` counts from 0, so the list is published after the 5th, 10th and 15th answers, and
    // after the last one. A pass of 7 items publishes here after the 5th and the 7th.
    const std::size_t position = run->next++;
    if (position % localPublishEvery == localPublishEvery - 1 || run->next == run->pending.size()) {
        publishModelDecisions();
    }
    judgeNextItem(run);
}

void AppModel::endLocalPass(const std::shared_ptr<JudgingRun>& run, bool allTaken) {
    publishModelDecisions();
    // The task must go before `judgePending` is called, which would otherwise see a running pass
    // and return.
    mutateStorage([](StorageState& state) { state.modelTask.reset(); });
    // This does not repeat forever: once no candidate lacks a verdict, `setUpJudging` returns
    // null. A pass stopped by failures starts no successor, which would only ask the same model
    // again.
    if (allTaken) {
        // Candidates that arrived meanwhile get a pass of their own.
        judgePending(run->modelVersion, run->store);
    }
}

void AppModel::judgeWithCloud(const std::string& modelVersion,
                              std::shared_ptr<ModelVerdictStore> store) {
    if (storage_.modelTask) {
        return;
    }
    auto client = assistant_->cloudClient();
    if (!client) {
        return;
    }
    // The client is fetched once for the pass, and each batch works with a copy of it.
    if (auto run = setUpJudging(modelVersion, std::move(store))) {
        run->client = std::move(client);
        judgeNextBatch(std::move(run));
    }
}

void AppModel::judgeNextBatch(std::shared_ptr<JudgingRun> run) {
    if (run->task.isCancelled()) {
        return;
    }
    if (run->next >= run->pending.size()) {
        endCloudPass(run, false);
        return;
    }
    // The last batch may be shorter: with batches of 10, 23 pending items go out as 10, 10 and 3.
    const std::size_t end = std::min(run->next + cloudBatchSize, run->pending.size());
    std::vector<JSONValue> items;
    for (std::size_t index = run->next; index < end; ++index) {
        items.push_back(run->pending[index].evidence.json());
    }
    // The setting is read anew for each batch, so a change of engine reaches the next request.
    runThenApply(
        this,
        [client = *run->client, items = std::move(items),
         enabled = settings_.decisionsEngine == AIEngine::cloud, stop = run->task.token()] {
            CloudBatchOutcome outcome;
            // A cloud error travels back as a value, because `cloudAnswers` decides by its kind
            // whether the pass goes on. Other exceptions take the general failure path.
            try {
                outcome.answers = client.classify(items, PromptLibrary::bundled(), enabled, stop);
            } catch (const CloudError& error) {
                outcome.error = error;
            }
            return outcome;
        },
        [this, run, size = end - run->next](CloudBatchOutcome outcome) {
            cloudAnswers(run, size, std::move(outcome));
        },
        warnOfFailedWork, storagePool_);
}

void AppModel::cloudAnswers(const std::shared_ptr<JudgingRun>& run, std::size_t size,
                            CloudBatchOutcome outcome) {
    // Answers to a cancelled pass are dropped before anything is stored or counted.
    if (run->task.isCancelled()) {
        return;
    }
    const auto& answers = outcome.answers;
    const auto& error = outcome.error;
    if (!error) {
        assistant_->refreshCloudUsage();
        // A shorter answer list leaves the items past its end without a verdict.
        for (std::size_t slot = 0; slot < size && slot < answers.size(); ++slot) {
            const ModelCandidate& candidate = run->pending[run->next + slot];
            // An empty slot means that this item got no usable answer; it receives a fallback and
            // is not asked about again with this version.
            run->store->store(
                answers[slot]
                    ? ModelAnswers::verdict(*answers[slot], run->modelVersion)
                    : ModelAnswers::fallback(ModelAnswers::cloudFallbackReason, run->modelVersion),
                candidate.evidence);
        }
        mutateStorage(
            [size](StorageState& state) { state.modelJudged += static_cast<std::int64_t>(size); });
        publishModelDecisions();
        run->previousBatchAnswered = true;
    } else if (error->errorCase() == CloudError::Case::limitReached) {
        // A reached limit ends the pass at once, however the batch before it went; this batch
        // stores nothing.
        endCloudPass(run, true);
        return;
    } else if (run->previousBatchAnswered) {
        // One failed batch is skipped; its items stay pending for a later pass.
        run->previousBatchAnswered = false;
    } else {
        // Reached when a batch fails while the flag is already down, as after another failure:
        // answered, failed, failed ends here, while answered, failed, answered goes on because
        // success raises the flag again.
        mutateStorage([&error](StorageState& state) {
            state.modelNotice = "Your cloud AI stopped answering (" + std::string(error->what()) +
                                "), so the remaining items are not judged. Check the key under "
                                "Settings › AI, then press Refresh.";
        });
        endCloudPass(run, false);
        return;
    }
    // A skipped batch is stepped over as well, so this pass does not send it a second time.
    run->next += size;
    judgeNextBatch(run);
}

void AppModel::endCloudPass(const std::shared_ptr<JudgingRun>& run, bool limitReached) {
    if (run->task.isCancelled()) {
        return;
    }
    // Unlike the local pass, this one starts no successor, which would at once resend the batches
    // that were skipped.
    publishModelDecisions();
    mutateStorage([](StorageState& state) { state.modelTask.reset(); });
    assistant_->refreshCloudUsage();
    // The decider is looked at again only after the task is cleared, since a set task would keep
    // another pass from starting.
    if (limitReached) {
        cleanupDeciderMayHaveChanged();
    }
}

} // namespace orvane
