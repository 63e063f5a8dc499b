/*
 * Puts the candidates without a stored verdict of the given version to the local model one at a
 * time. Each usable answer is stored at once, so an error later in the run leaves the earlier
 * verdicts in place. Picking comes before loading: with nothing picked, no runtime is made.
 */
#include "OrvaneCLI/CandidateJudging.hpp"

#include "OrvaneAI/Llama/LocalRuntimeFactory.hpp"
#include "OrvaneAI/Prompts/PromptLibrary.hpp"
#include "OrvaneAI/Runtime/LLMError.hpp"
#include "OrvaneCLI/ModelJudging.hpp"
#include "OrvaneCLI/Output.hpp"

#include <algorithm>
#include <string>

namespace orvane::cli {

JudgingOutcome judge(const std::vector<ModelCandidate>& candidates, ModelVerdictStore& verdicts,
                     const std::string& modelPath, const std::string& version,
                     std::optional<std::int64_t> limit) {
    const std::size_t most =
        limit ? static_cast<std::size_t>(std::max<std::int64_t>(*limit, 0)) : candidates.size();
    std::vector<const ModelCandidate*> kept;
    for (const auto& candidate : candidates) {
        if (kept.size() >= most) {
            break;
        }
        // An item already judged does not use up the limit: with a limit of 2 and the first of
        // four candidates judged, the second and third are kept.
        if (!verdicts.verdict(candidate.evidence, version)) {
            kept.push_back(&candidate);
        }
    }
    const std::string total = std::to_string(kept.size());
    printProgress("the model judges " + total + " item(s)\u2026");
    JudgingOutcome outcome{.asked = kept.size()};
    if (kept.empty()) {
        return outcome;
    }

    std::shared_ptr<LLMRuntime> runtime = LocalRuntimeFactory::make();
    if (!runtime) {
        throw LLMError::runtimeUnavailable(std::string(LocalRuntimeFactory::unavailableReason));
    }
    const auto session = judgingSession(std::move(runtime), modelPath);
    // Loading before the loop lets a load error end the run instead of being counted as unusable
    // answers.
    session->ensureLoaded();
    const Assistant assistant(PromptLibrary::bundled(), session);
    for (std::size_t position = 0; position < kept.size(); ++position) {
        const ModelCandidate& candidate = *kept[position];
        if (const auto classification = assistant.classify(candidate.evidence.json())) {
            verdicts.store(modelVerdict(*classification, version), candidate.evidence);
        } else {
            ++outcome.unusable;
        }
        // Position 24 is the 25th item, so the first progress line says 25.
        if (position % 25 == 24) {
            printProgress("  " + std::to_string(position + 1) + " of " + total);
        }
    }
    printProgress(std::to_string(outcome.unusable) + " without a usable answer");
    return outcome;
}

} // namespace orvane::cli
