// Judging the Clean up list with a language model: publishing the verdicts, the local pass
// one item at a time and the cloud pass in batches.

#include "OrvaneAI/Cloud/CloudError.hpp"
#include "OrvaneAI/Prompts/PromptLibrary.hpp"
#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/Assistant/ModelAnswers.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Cleanup/JudgingRun.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneCore/Records/AppSettings.hpp"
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

// Rebuilds the whole list from the candidates and whatever verdicts are stored by now, which lets
// a running pass call it repeatedly. Without a deciding model or a store it leaves the list alone.
void CleanupModel::publishModelDecisions() {
    if (!decidingModel_ || !verdicts_) {
        return;
    }
    // One activity lookup and one moment serve the whole loop, so all candidates are measured
    // against the same time.
    ProjectActivity activity(home_);
    const Date now = clock_.now();
    std::vector<CleanupProposal> proposals;
    proposals.reserve(modelCandidates_.size());
    for (const ModelCandidate& candidate : modelCandidates_) {
        proposals.push_back(candidate.applying(
            verdicts_->verdict(candidate.evidence, *decidingModel_), activity, now));
    }
    applyProposals(ModelDecisionList::resolve(std::move(proposals)));
}

// Prepares a pass over the candidates that have no verdict from this model version yet. Returns
// null when none are left, and then no task is registered.
std::shared_ptr<JudgingRun> CleanupModel::setUpJudging(const std::string& modelVersion,
                                                       std::shared_ptr<ModelVerdictStore> store) {
    // What can be pre-selected gets its verdict first.
    std::vector<ModelCandidate> ordered = modelCandidates_;
    // The partition is stable: guarded A, free B, guarded C, free D become B, D, A, C.
    std::stable_partition(ordered.begin(), ordered.end(),
                          [](const ModelCandidate& candidate) { return !candidate.guardReason; });
    auto run = std::make_shared<JudgingRun>();
    run->modelVersion = modelVersion;
    run->store = std::move(store);
    for (ModelCandidate& candidate : ordered) {
        // Verdicts are looked up by evidence and model version, so a change of model makes the
        // same candidate pending again.
        if (!run->store->verdict(candidate.evidence, modelVersion)) {
            run->pending.push_back(std::move(candidate));
        }
    }
    const auto total = static_cast<std::int64_t>(ordered.size());
    const auto pending = static_cast<std::int64_t>(run->pending.size());
    // Progress includes verdicts from earlier passes: with 12 candidates and 9 stored verdicts it
    // starts at 9 of 12.
    setModelToJudge(total);
    setModelJudged(total - pending);
    if (run->pending.empty()) {
        return nullptr;
    }
    // From here on modelTask_ marks a pass as running and keeps both kinds of pass from starting a
    // second one.
    setModelTask(run->task);
    judgingCancel_.hold(run->task);
    return run;
}

void CleanupModel::judgePending(const std::string& modelVersion,
                                std::shared_ptr<ModelVerdictStore> store) {
    if (modelVersion.starts_with("cloud:")) {
        judgeWithCloud(modelVersion, std::move(store));
        return;
    }
    if (!assistant_.state().engine || modelTask_) {
        return;
    }
    if (auto run = setUpJudging(modelVersion, std::move(store))) {
        // The run keeps the engine it started with, so all its items go to the same one.
        run->engine = assistant_.state().engine;
        judgeNextItem(std::move(run));
    }
}

// Takes one step of the local pass. localAnswer calls it again after storing a result, so the next
// item is sent only once the previous one is settled.
void CleanupModel::judgeNextItem(std::shared_ptr<JudgingRun> run) {
    if (run->task.isCancelled()) {
        return;
    }
    if (run->next == run->pending.size()) {
        endLocalPass(run, true);
        return;
    }
    // The evidence is turned into JSON before the work is handed over, so the work itself never
    // touches the run's list or position.
    runThenApply(
        this,
        [engine = run->engine, item = run->pending[run->next].evidence.json(),
         stop = run->task.token()] { return engine->classify(item, stop); },
        [this, run](std::optional<ModelClassification> answer) {
            localAnswer(run, std::move(answer));
        },
        warnOfFailedWork, pool_);
}

void CleanupModel::localAnswer(const std::shared_ptr<JudgingRun>& run,
                               std::optional<ModelClassification> answer) {
    // A pass cancelled while its model thought stores nothing: the answer may be the
    // cancellation itself.
    if (run->task.isCancelled()) {
        return;
    }
    const ModelCandidate& candidate = run->pending[run->next];
    if (answer) {
        run->store->store(ModelAnswers::verdict(*answer, run->modelVersion), candidate.evidence);
        // A usable answer clears the count, so only an unbroken series of failures ends the pass.
        run->failuresInARow = 0;
    } else if (run->failuresInARow + 1 >= localFailuresToStop) {
        // With a limit of 3, the first two failures in a row are stored as fallbacks and the third
        // ends the pass. That third item gets no stored verdict and remains pending.
        setModelNotice(std::string(localStopNotice));
        endLocalPass(run, false);
        return;
    } else {
        // The stored fallback counts as a verdict for this version, so a later pass does not ask
        // about the item again.
        run->store->store(
            ModelAnswers::fallback(ModelAnswers::localFallbackReason, run->modelVersion),
            candidate.evidence);
        ++run->failuresInARow;
    }
    setModelJudged(modelJudged_ + 1);
    const std::size_t position = run->next++;
    // With 7 pending items the list is republished after the fifth (position 4) and after the
    // seventh, which is the last.
    if (position % localPublishEvery == localPublishEvery - 1 || run->next == run->pending.size()) {
        publishModelDecisions();
    }
    judgeNextItem(run);
}

void CleanupModel::endLocalPass(const std::shared_ptr<JudgingRun>& run, bool allTaken) {
    publishModelDecisions();
    // Has to be cleared before judgePending, which returns at once while a task is registered.
    setModelTask(std::nullopt);
    // Not done after a stop for failures, as that would send the remaining items straight back to
    // a model that is not answering. The repetition ends when setUpJudging finds nothing pending.
    if (allTaken) {
        // Candidates that arrived meanwhile get a pass of their own.
        judgePending(run->modelVersion, run->store);
    }
}

void CleanupModel::judgeWithCloud(const std::string& modelVersion,
                                  std::shared_ptr<ModelVerdictStore> store) {
    if (modelTask_) {
        return;
    }
    // The client is obtained before the run is set up, so that a missing one leaves no task
    // registered.
    auto client = assistant_.cloudClient();
    if (!client) {
        return;
    }
    if (auto run = setUpJudging(modelVersion, std::move(store))) {
        run->client = std::move(client);
        judgeNextBatch(std::move(run));
    }
}

void CleanupModel::judgeNextBatch(std::shared_ptr<JudgingRun> run) {
    if (run->task.isCancelled()) {
        return;
    }
    if (run->next >= run->pending.size()) {
        endCloudPass(run, false);
        return;
    }
    // If the batch size were 10, 23 pending items would go out as 0 to 9, 10 to 19 and 20 to 22.
    const std::size_t end = std::min(run->next + cloudBatchSize, run->pending.size());
    std::vector<JSONValue> items;
    for (std::size_t index = run->next; index < end; ++index) {
        items.push_back(run->pending[index].evidence.json());
    }
    // The setting is read anew for each batch, so a change of engine between batches reaches the
    // client's next call.
    runThenApply(
        this,
        [client = *run->client, items = std::move(items),
         enabled = surroundings_.settings().decisionsEngine == AIEngine::cloud,
         stop = run->task.token()] {
            // A CloudError travels back as a value, which lets cloudAnswers tell a reached limit
            // from other failures.
            CloudBatchOutcome outcome;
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
        warnOfFailedWork, pool_);
}

void CleanupModel::cloudAnswers(const std::shared_ptr<JudgingRun>& run, std::size_t size,
                                CloudBatchOutcome outcome) {
    // After a cancellation neither answers nor errors count: nothing is stored and no notice
    // appears.
    if (run->task.isCancelled()) {
        return;
    }
    const auto& answers = outcome.answers;
    const auto& error = outcome.error;
    if (!error) {
        assistant_.refreshCloudUsage();
        // A shorter answer list leaves the items past its end without a verdict.
        for (std::size_t slot = 0; slot < size && slot < answers.size(); ++slot) {
            const ModelCandidate& candidate = run->pending[run->next + slot];
            // An empty slot within the answers gets a stored fallback, so this version is not
            // asked about that item again.
            run->store->store(
                answers[slot]
                    ? ModelAnswers::verdict(*answers[slot], run->modelVersion)
                    : ModelAnswers::fallback(ModelAnswers::cloudFallbackReason, run->modelVersion),
                candidate.evidence);
        }
        setModelJudged(modelJudged_ + static_cast<std::int64_t>(size));
        publishModelDecisions();
        run->previousBatchAnswered = true;
    } else if (error->errorCase() == CloudError::Case::limitReached) {
        // A reached limit ends the pass without a failure notice; endCloudPass then has the choice
        // of decider checked again.
        endCloudPass(run, true);
        return;
    } else if (run->previousBatchAnswered) {
        // One failed batch is skipped; its items stay pending for a later pass.
        run->previousBatchAnswered = false;
    } else {
        setModelNotice("Your cloud AI stopped answering (" + std::string(error->what()) +
                       "), so the remaining items are not judged. Check the key under "
                       "Settings › AI, then press Refresh.");
        endCloudPass(run, false);
        return;
    }
    // Moves on after a skipped batch as well, otherwise the same items would be sent again at
    // once.
    run->next += size;
    judgeNextBatch(run);
}

void CleanupModel::endCloudPass(const std::shared_ptr<JudgingRun>& run, bool limitReached) {
    // A cancelled run must not clear modelTask_, which may by then belong to a newer pass.
    if (run->task.isCancelled()) {
        return;
    }
    publishModelDecisions();
    setModelTask(std::nullopt);
    assistant_.refreshCloudUsage();
    // Comes after the usage refresh because whether the cloud is within its limit is one of the
    // facts that decide the engine.
    if (limitReached) {
        deciderMayHaveChanged();
    }
}

} // namespace orvane
