#pragma once

#include "OrvaneCharge/ChargeControlState.hpp"
#include "OrvaneCore/Records/Capability.hpp"

namespace orvane {

// The `chargeLimitControl` row of the capability report: what charge-limit control this
// computer offers, derived from the charge service's state alone.
Capability chargeCapability(const ChargeControlState& state);

} // namespace orvane
