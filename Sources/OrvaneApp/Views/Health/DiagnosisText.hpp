#pragma once
// The thermal diagnosis card's texts: the hypotheses most likely first and their badges.

#include "OrvaneMetrics/Diagnosis/Diagnosis.hpp"

#include <string>
#include <vector>

namespace orvane {

namespace DiagnosisText {

inline constexpr const char* title = "Why it may be warm";
inline constexpr const char* measured = "Measured";
inline constexpr const char* nothingStandsOut = "Nothing stands out as a likely cause right now.";
inline constexpr const char* explanations = "Possible explanations (correlation, not proof)";
inline constexpr const char* unknowns = "Cannot be measured here";

} // namespace DiagnosisText

// Likely ones first, then possible, then unlikely; each kind in the diagnosis' order.
std::vector<Hypothesis> hypothesesMostLikelyFirst(const std::vector<Hypothesis>& hypotheses);
// "likely", "possible" or "unlikely".
std::string likelihoodText(Hypothesis::Likelihood likelihood);
// Only a likely hypothesis has the accent colour.
bool isAccented(Hypothesis::Likelihood likelihood);

} // namespace orvane
