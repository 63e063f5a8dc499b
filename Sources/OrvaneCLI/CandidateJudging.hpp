#pragma once

#include "OrvaneStorage/Verdicts/ModelCandidate.hpp"
#include "OrvaneStorage/Verdicts/ModelVerdictStore.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane::cli {

// Asks the model file at `modelPath` about the candidates that have no verdict of `version`
// yet, in their order and at most `limit` of them (none: no limit; below 0 counts as 0), and
// files every usable answer in `verdicts` under `version`. Writes the number to be judged,
// and every 25 items how far it got, to standard error. The model is loaded at the first
// classification, so it is never loaded when nothing is to be judged.
//
// How many candidates were asked about, and how many of them got no usable answer.
struct JudgingOutcome {
    std::size_t asked = 0;
    std::size_t unusable = 0;
};

// A candidate without a usable answer is passed over, counted, and stays unjudged for the
// next run. Throws the model's load error when it cannot be loaded: a model that answers
// nothing decides nothing.
JudgingOutcome judge(const std::vector<ModelCandidate>& candidates, ModelVerdictStore& verdicts,
                     const std::string& modelPath, const std::string& version,
                     std::optional<std::int64_t> limit);

} // namespace orvane::cli
