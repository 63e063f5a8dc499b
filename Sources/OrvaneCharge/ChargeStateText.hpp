#pragma once

#include "OrvaneCharge/ChargeControlState.hpp"

#include <string>

namespace orvane {

// The state as its case name with its values in parentheses, the way a debugger shows it:
// unsupported(reason: "…"), notInstalled(verification: keysPresentUnverified),
// running(status: {…}, verification: verified(note: "…")). Texts are quoted as in JSON, the
// daemon's status is its compact JSON document.
std::string describe(const ChargeControlState& state);

} // namespace orvane
