#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Samplers/HIDSensorSource.hpp"
#include "OrvaneMetrics/Samplers/SMCSensorSource.hpp"
#include "OrvaneMetrics/Samplers/SystemPowerMeter.hpp"
#include "OrvaneMetrics/Samplers/ThermalSensorSource.hpp"
#include "OrvaneMetrics/Snapshots/ThermalSnapshot.hpp"

#include <memory>
#include <string>
#include <vector>

namespace orvane {

// Builds the thermal part of a pass from its sensor sources in priority order: the first
// source decides every sensor group it covers, later ones only fill the groups it lacks.
// Immutable after construction; replaced when the sensor setting changes.
struct ThermalSampler {
    // What the machine offers to read sensors from. A controller client exists only where the
    // platform has one; without a named-sensor reader the kernel's industrial-I/O
    // thermometers below `root` are read, as are its monitors.
    struct Readers {
        std::shared_ptr<SMCSensorSource::KeyReader> smc;
        HIDSensorSource::Reader hid;
        std::string root = "/";
    };

    std::vector<std::shared_ptr<ThermalSensorSource>> sources;
    bool undocumentedAllowed = false;
    bool isAppleSilicon = false;
    // Asked for the computer's draw, in order, when no source gives one.
    std::vector<std::shared_ptr<SystemPowerMeter>> powerMeters = {};

    // No source when sensor access is off. Otherwise the controller source, then the
    // named-sensor source when there are named sensors and the controller has no processor
    // sensor, then the kernel's hardware monitors and thermal zones where they publish
    // anything; and the
    // power meters the machine has: the battery (while it runs the computer), a hardware
    // power meter, the processor's energy counters.
    static ThermalSampler make(bool readUndocumentedSensors, bool isAppleSilicon,
                               const Readers& readers);
    // The same on this machine's own kernel files.
    static ThermalSampler make(bool readUndocumentedSensors, bool isAppleSilicon);

    // Never fails; `state` is the system's thermal state, `now` the time of the pass.
    ThermalSnapshot sample(ThermalStateLevel state, Date now) const;

    // A copy of `snapshot` with only the state replaced.
    static ThermalSnapshot refreshingState(ThermalSnapshot snapshot, ThermalStateLevel state);
};

} // namespace orvane
