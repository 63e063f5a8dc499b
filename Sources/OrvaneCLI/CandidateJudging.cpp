#include "OrvaneCLI/CandidateJudging.hpp"

#include "OrvaneAI/Llama/LocalRuntimeFactory.hpp"
#include "OrvaneCLI/ModelJudging.hpp"
#include "OrvaneCLI/Output.hpp"

#include <algorithm>

namespace orvane::cli {

void judge(const std::vector<ModelCandidate>& candidates, ModelVerdictStore& verdicts,
           const std::string& modelPath, const std::string& version,
           std::optional<std::int64_t> limit) {
    const std::size_t most =
        limit ? static_cast<std::size_t>(std::max<std::int64_t>(*limit, 0)) : candidates.size();
    std::vector<const ModelCandidate*> kept;
    for (const auto& candidate : candidates) {
        if (kept.size() >= most) {
            break;
        }
        if (!verdicts.verdict(candidate.evidence, version)) {
            kept.push_back(&candidate);
        }
    }
    const std::string total = std::to_string(kept.size());
    printProgress("the model judges " + total + " item(s)\u2026");
    if (kept.empty()) {
        return;
    }

    std::shared_ptr<LLMRuntime> runtime = LocalRuntimeFactory::make();
    if (!runtime) {
        return;
    }
    const Assistant assistant = judgingAssistant(std::move(runtime), modelPath);
    for (std::size_t position = 0; position < kept.size(); ++position) {
        const ModelCandidate& candidate = *kept[position];
        if (const auto classification = assistant.classify(candidate.evidence.json())) {
            verdicts.store(modelVerdict(*classification, version), candidate.evidence);
        }
        if (position % 25 == 24) {
            printProgress("  " + std::to_string(position + 1) + " of " + total);
        }
    }
}

} // namespace orvane::cli
