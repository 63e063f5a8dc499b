#pragma once
// Figures as the screens' texts write them: through a printf format the texts name, the whole
// numbers they cut a measurement to, and only from readings that may be shown.

#include "OrvaneCore/Records/Reading.hpp"

#include <optional>
#include <string>

namespace orvane {

// `value` written with one printf conversion ("%.1f W").
std::string formattedNumber(const char* format, double value);
// The whole part, cut towards zero; a value that is not finite reads 0.
long long wholePart(double value);
// A reading's number when it may be shown: present and its status usable.
std::optional<double> shownValue(const Reading& reading);

} // namespace orvane
