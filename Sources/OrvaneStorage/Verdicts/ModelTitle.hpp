#pragma once

#include "OrvaneCore/Records/DataCategory.hpp"

#include <string_view>

namespace orvane {

// The title a generic item judged by a model gets from its category ("Build output",
// "Application data", …).
std::string_view modelTitle(DataCategory category);

} // namespace orvane
