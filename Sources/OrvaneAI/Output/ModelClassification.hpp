#pragma once

#include "OrvaneAI/Output/ModelAction.hpp"
#include "OrvaneCore/Records/Confidence.hpp"
#include "OrvaneCore/Records/DataCategory.hpp"
#include "OrvaneCore/Records/RiskLevel.hpp"

#include <string>

namespace orvane {

// One model's judgement of one cleanup item, from a local or a cloud answer alike.
struct ModelClassification {
    DataCategory category = DataCategory::unknown;
    RiskLevel risk = RiskLevel::safe;
    ModelAction action = ModelAction::keep;
    Confidence confidence = Confidence::low;
    // Cleaned and capped.
    std::string reason;
    std::string consequence;

    friend bool operator==(const ModelClassification&, const ModelClassification&) = default;
};

} // namespace orvane
