#pragma once

#include "OrvaneAI/Output/ModelClassification.hpp"
#include "OrvaneStorage/Verdicts/ModelVerdict.hpp"

#include <string>

namespace orvane::ModelAnswers {

inline constexpr const char* localFallbackReason = "The model gave no usable answer for this item.";
inline constexpr const char* cloudFallbackReason =
    "The cloud model gave no usable answer for this item.";

// The verdict of `modelVersion` a model's answer gives: every field taken over, the action
// by its name.
ModelVerdict verdict(const ModelClassification& answer, std::string modelVersion);

// What is stored when a model gave no usable answer: unknown, high risk, kept, low
// confidence, with `reason`; the item is then not asked again under that model.
ModelVerdict fallback(std::string reason, std::string modelVersion);

} // namespace orvane::ModelAnswers
