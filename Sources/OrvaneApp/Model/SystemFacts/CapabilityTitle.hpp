#pragma once

#include "OrvaneCore/Records/CapabilityID.hpp"

#include <string_view>

namespace orvane {

// The display title of a capability ("CPU usage", "Kestrin charge limit", …).
std::string_view capabilityTitle(CapabilityID id);

} // namespace orvane
