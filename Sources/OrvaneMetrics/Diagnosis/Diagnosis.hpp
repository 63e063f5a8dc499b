#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneMetrics/Diagnosis/Hypothesis.hpp"

#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// Why the machine is warm: what was measured, the possible causes (most likely first) and
// what could not be measured and so is not ruled out.
struct Diagnosis {
    std::vector<std::string> observations;
    std::vector<Hypothesis> hypotheses;
    std::vector<std::string> unknowns;

    friend bool operator==(const Diagnosis&, const Diagnosis&) = default;
};

JSONValue toJSON(const Diagnosis& diagnosis);
Diagnosis fromJSON(const JSONValue& value, std::type_identity<Diagnosis>);

} // namespace orvane
