#pragma once

#include "OrvaneCore/Time/Date.hpp"

#include <string>

namespace orvane {

// The whole second of `date` in the local time zone, written with strftime's `format` (at most
// 63 bytes of text): the stamps of logs and file names.
std::string localTimeText(Date date, const char* format);

} // namespace orvane
