#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/Confidence.hpp"
#include "OrvaneCore/Records/DataCategory.hpp"
#include "OrvaneCore/Records/RiskLevel.hpp"
#include "OrvaneStorage/Verdicts/ModelDecision.hpp"

#include <string>
#include <type_traits>

namespace orvane {

// A language model's answer for one cleanup candidate.
struct ModelVerdict {
    // What the model says the item is.
    DataCategory category = DataCategory::unknown;
    RiskLevel risk = RiskLevel::protected_;
    ModelDecision action = ModelDecision::keep;
    Confidence confidence = Confidence::low;
    // One sentence.
    std::string reason;
    // What is lost if the item is removed.
    std::string consequence;
    // The model that decided.
    std::string modelVersion;

    // `remove` with more than low confidence and a safe or low risk.
    bool approvesRemoval() const;
    // Anything but `keep`.
    bool suggestsRemoval() const;
    // The consequence opens with the word "nothing" or "none", in any letter case.
    bool losesNothing() const;

    friend bool operator==(const ModelVerdict&, const ModelVerdict&) = default;
};

// An object with the seven field names as keys; "risk" is its integer. Reading requires
// all seven and fails with JSONDecodingError otherwise.
JSONValue toJSON(const ModelVerdict& verdict);
ModelVerdict fromJSON(const JSONValue& value, std::type_identity<ModelVerdict>);

} // namespace orvane
