/*
 * Builds the verdict to store from a model's answer, or a cautious one when no answer was usable.
 * Both carry the model version they were made under.
 */
#include "OrvaneApp/Model/Assistant/ModelAnswers.hpp"

#include "OrvaneStorage/Verdicts/ModelDecision.hpp"

#include <utility>

namespace orvane::ModelAnswers {

// The action crosses from one enum to the other by its raw name; a name modelDecision does not
// know becomes keep, the outcome that changes nothing.
ModelVerdict verdict(const ModelClassification& answer, std::string modelVersion) {
    return ModelVerdict{
        .category = answer.category,
        .risk = answer.risk,
        .action = modelDecision(rawValue(answer.action)).value_or(ModelDecision::keep),
        .confidence = answer.confidence,
        .reason = answer.reason,
        .consequence = answer.consequence,
        .modelVersion = std::move(modelVersion),
    };
}

ModelVerdict fallback(std::string reason, std::string modelVersion) {
    return ModelVerdict{
        .category = DataCategory::unknown,
        .risk = RiskLevel::high,
        .action = ModelDecision::keep,
        .confidence = Confidence::low,
        .reason = std::move(reason),
        .consequence = {},
        .modelVersion = std::move(modelVersion),
    };
}

} // namespace orvane::ModelAnswers
