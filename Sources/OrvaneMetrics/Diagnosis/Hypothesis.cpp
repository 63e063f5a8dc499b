/*
 * Converts a hypothesis to and from JSON, storing its likelihood as a bare number and checking
 * that number on the way back.
 */
#include "OrvaneMetrics/Diagnosis/Hypothesis.hpp"

namespace orvane {

std::optional<Hypothesis::Likelihood> likelihood(std::int64_t value) {
    // The cast below would accept a number that names no level, so the range is tested first. A
    // new level must raise this upper bound too.
    if (value < 0 || value > 2) {
        return std::nullopt;
    }
    return static_cast<Hypothesis::Likelihood>(value);
}

JSONValue toJSON(const Hypothesis& hypothesis) {
    return JSONValue::object({
        {"title", hypothesis.title},
        {"detail", hypothesis.detail},
        {"likelihood", static_cast<std::int64_t>(hypothesis.likelihood)},
        {"evidence", JSONValue::from(hypothesis.evidence)},
    });
}

Hypothesis fromJSON(const JSONValue& value, std::type_identity<Hypothesis>) {
    const auto number = value.requiredMember<std::int64_t>("likelihood");
    const auto level = likelihood(number);
    if (!level) {
        throw JSONDecodingError(std::to_string(number) + " is not a valid likelihood.");
    }
    return Hypothesis{
        value.requiredMember<std::string>("title"),
        value.requiredMember<std::string>("detail"),
        *level,
        value.requiredMember<std::vector<Evidence>>("evidence"),
    };
}

} // namespace orvane
