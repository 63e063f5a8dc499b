#pragma once

#include "OrvaneCore/Time/Date.hpp"

#include <optional>
#include <string>

namespace orvane {

// One place the computer's power draw can be read from besides the sensor sources: the
// battery while it runs the computer, a hardware power meter, the processor's energy
// counters. Every value is read from documented kernel files.
class SystemPowerMeter {
public:
    struct Measure {
        double watts = 0;
        // Where the figure comes from, in words for the reading's note.
        std::string source;
    };

    virtual ~SystemPowerMeter() = default;

    // The draw at `now`, the time of the pass; absent when the meter has none right now.
    virtual std::optional<Measure> read(Date now) = 0;
    // Why the meter gives nothing, when it knows: for the user, after "not measured".
    virtual std::optional<std::string> absenceReason() const { return std::nullopt; }
};

} // namespace orvane
