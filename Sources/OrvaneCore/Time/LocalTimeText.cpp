/*
 * Writes a date's whole second as local time, using localtime_r and strftime with a fixed buffer
 * of 64 bytes.
 */
#include "OrvaneCore/Time/LocalTimeText.hpp"

#include <ctime>

namespace orvane {

std::string localTimeText(Date date, const char* format) {
    const std::time_t seconds = static_cast<std::time_t>(date.wholeSeconds());
    std::tm local{};
    ::localtime_r(&seconds, &local);
    char text[64] = {};
    std::strftime(text, sizeof text, format, &local);
    return text;
}

} // namespace orvane
