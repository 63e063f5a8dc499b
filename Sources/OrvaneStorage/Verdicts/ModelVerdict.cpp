/*
 * Answers yes-or-no questions about one model verdict and carries the verdict to and from JSON.
 * The questions depend on the verdict's own fields alone, and the two JSON functions must agree on
 * their keys.
 */
#include "OrvaneStorage/Verdicts/ModelVerdict.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace orvane {

bool ModelVerdict::approvesRemoval() const {
    // A `remove` with low confidence fails here yet still passes suggestsRemoval(), so a verdict
    // can suggest a removal without approving it.
    return action == ModelDecision::remove && confidence != Confidence::low &&
           (risk == RiskLevel::safe || risk == RiskLevel::low);
}

bool ModelVerdict::suggestsRemoval() const {
    return action != ModelDecision::keep;
}

bool ModelVerdict::losesNothing() const {
    const auto text = icu::UnicodeString::fromUTF8(consequence);
    std::int32_t start = 0;
    // Steps by whole code points, so a character stored as two UTF-16 units is never split.
    while (start < text.length() && u_isUWhiteSpace(text.char32At(start))) {
        start = text.moveIndex32(start, 1);
    }
    std::int32_t end = start;
    while (end < text.length() && u_isalpha(text.char32At(end))) {
        end = text.moveIndex32(end, 1);
    }
    icu::UnicodeString lead(text, start, end - start);
    std::string word;
    // The root locale keeps the result independent of the user's language: Turkish rules would
    // lower the "I" of "NOTHING" to a dotless letter and the comparison would fail.
    lead.toLower(icu::Locale::getRoot()).toUTF8String(word);
    return word == "nothing" || word == "none";
}

JSONValue toJSON(const ModelVerdict& verdict) {
    return JSONValue::object({
        {"category", JSONValue::from(verdict.category)},
        {"risk", JSONValue::from(verdict.risk)},
        {"action", JSONValue::from(verdict.action)},
        {"confidence", JSONValue::from(verdict.confidence)},
        {"reason", verdict.reason},
        {"consequence", verdict.consequence},
        {"modelVersion", verdict.modelVersion},
    });
}

ModelVerdict fromJSON(const JSONValue& value, std::type_identity<ModelVerdict>) {
    // A renamed key makes verdicts stored earlier undecodable.
    return ModelVerdict{
        .category = value.requiredMember<DataCategory>("category"),
        .risk = value.requiredMember<RiskLevel>("risk"),
        .action = value.requiredMember<ModelDecision>("action"),
        .confidence = value.requiredMember<Confidence>("confidence"),
        .reason = value.requiredMember<std::string>("reason"),
        .consequence = value.requiredMember<std::string>("consequence"),
        .modelVersion = value.requiredMember<std::string>("modelVersion"),
    };
}

} // namespace orvane
