#pragma once

#include "OrvaneCore/Time/Date.hpp"

#include <string>

namespace orvane {

// A period in which file events were not observed, with the sentence saying why.
struct WatchGap {
    Date start;
    Date end;
    std::string reason;

    friend bool operator==(const WatchGap&, const WatchGap&) = default;
};

} // namespace orvane
