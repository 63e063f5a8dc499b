/*
 * Turns a model verdict, a size and an age into a score and a one-line explanation. Benefit,
 * safety and staleness are worked out first and the constructor multiplies them, so a zero benefit
 * or safety makes the score 0, while staleness alone lowers it to no less than 65%. The JSON
 * functions carry the score and its factors as they are stored, without working them out again.
 */
#include "OrvaneStorage/Verdicts/CleanupScore.hpp"

#include "OrvaneCore/Text/Format.hpp"

#include <algorithm>
#include <cmath>

namespace orvane {

namespace {

constexpr double mebibyte = 1'048'576.0;
// log10(50,000): the benefit is full at 50,000 MiB.
constexpr double fullBenefitDecades = 4.698970004336019;

// With all other factors at 1, an offer reaches at most 62 points and a keep at most 8, which is
// below recommendAt.
double actionFactor(ModelDecision action) {
    switch (action) {
    case ModelDecision::remove:
        return 1.0;
    case ModelDecision::offer:
        return 0.62;
    case ModelDecision::keep:
        return 0.08;
    }
    return 0;
}

double riskFactor(RiskLevel risk) {
    switch (risk) {
    case RiskLevel::safe:
        return 1.0;
    case RiskLevel::low:
        return 0.92;
    case RiskLevel::medium:
        return 0.7;
    case RiskLevel::high:
        return 0.45;
    case RiskLevel::protected_:
        // Safety is a product, so this zero brings the score to 0 whatever the size or age.
        return 0.0;
    }
    return 0;
}

double confidenceFactor(Confidence confidence) {
    switch (confidence) {
    case Confidence::low:
        return 0.6;
    case Confidence::medium:
        return 0.85;
    case Confidence::high:
        return 1.0;
    }
    return 0;
}

// The case name, not the display label.
std::string riskName(RiskLevel risk) {
    switch (risk) {
    case RiskLevel::safe:
        return "safe";
    case RiskLevel::low:
        return "low";
    case RiskLevel::medium:
        return "medium";
    case RiskLevel::high:
        return "high";
    case RiskLevel::protected_:
        return "protected";
    }
    return "";
}

std::string agePhrase(int days) {
    if (days <= 1) {
        return "changed in the last day";
    }
    if (days < 60) {
        return "untouched for " + std::to_string(days) + " days";
    }
    // Months start at 60 days, so the number is at least 2 and the plural fits.
    return "untouched for " + std::to_string(days / 30) + " months";
}

std::string modelPhrase(const ModelVerdict& verdict) {
    if (verdict.action == ModelDecision::keep) {
        return "the model would keep it";
    }
    std::string phrase;
    switch (verdict.confidence) {
    case Confidence::high:
        phrase = "the model is sure";
        break;
    case Confidence::medium:
        phrase = "the model is fairly sure";
        break;
    case Confidence::low:
        phrase = "the model is unsure";
        break;
    }
    return phrase + ", risk " + riskName(verdict.risk);
}

} // namespace

CleanupScore::CleanupScore(const ModelVerdict& verdict, std::int64_t bytes, int modifiedDays)
    : benefit(benefitOf(bytes)), safety(safetyOf(verdict)), staleness(stalenessOf(modifiedDays)) {
    // Example: 1000 MiB untouched for 160 days, verdict remove with low risk and medium
    // confidence. Benefit is 0.638 (square root 0.799), safety 0.92 * 0.85 = 0.782 and staleness
    // 0.742 (weight 0.871), so 0.871 * 0.799 * 78.2 rounds to 54.
    value = static_cast<std::int64_t>(
        std::round((0.5 + 0.5 * staleness) * std::sqrt(benefit) * (safety * 100)));
}

double CleanupScore::benefitOf(std::int64_t bytes) {
    // Below one mebibyte the logarithm would be negative, and the constructor takes the square
    // root of this result.
    if (static_cast<double>(bytes) <= mebibyte) {
        return 0;
    }
    return std::min(std::log10(static_cast<double>(bytes) / mebibyte) / fullBenefitDecades, 1.0);
}

double CleanupScore::stalenessOf(int days) {
    // A negative age, such as from a modification time in the future, counts as 0 days and gives
    // the minimum of 0.3.
    const double elapsed = std::max(days, 0);
    return 0.3 + 0.7 * (1 - std::exp(-elapsed / 160));
}

double CleanupScore::safetyOf(const ModelVerdict& verdict) {
    return actionFactor(verdict.action) * riskFactor(verdict.risk) *
           confidenceFactor(verdict.confidence);
}

std::string CleanupScore::explanation(std::int64_t bytes, int modifiedDays,
                                      const ModelVerdict& verdict) const {
    return "frees " + Format::bytes(std::max<std::int64_t>(bytes, 0)) + " · " +
           agePhrase(modifiedDays) + " · " + modelPhrase(verdict);
}

JSONValue toJSON(const CleanupScore& score) {
    return JSONValue::object({
        {"value", score.value},
        {"benefit", score.benefit},
        {"safety", score.safety},
        {"staleness", score.staleness},
    });
}

CleanupScore fromJSON(const JSONValue& value, std::type_identity<CleanupScore>) {
    return CleanupScore(
        value.requiredMember<std::int64_t>("value"), value.requiredMember<double>("benefit"),
        value.requiredMember<double>("safety"), value.requiredMember<double>("staleness"));
}

} // namespace orvane
