#pragma once

#include "OrvaneMetrics/Samplers/SystemPowerMeter.hpp"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace orvane {

// The processor's running energy counters ("/sys/class/powercap/intel-rapl:N/energy_uj"
// below `root`, microjoules), turned into watts by the rate between two readings. The
// platform domain ("psys") covers the whole platform and is taken alone where it exists;
// otherwise the processor packages are added up, which leave out the rest of the computer.
// The kernel lets only root read the counters unless the system permits more.
// Invariant: the previous readings belong to the same domains as the next.
class RaplPowerMeter : public SystemPowerMeter {
public:
    explicit RaplPowerMeter(std::string root = "/");

    // Whether the computer has counters to read (readable or not).
    bool isPresent() const { return !domains_.empty(); }
    // Absent at the first reading, after a gap of 0.05 s or less, and when a counter went
    // down by more than its range allows: that reading becomes the next one's base.
    std::optional<Measure> read(Date now) override;
    std::optional<std::string> absenceReason() const override;

private:
    struct Domain {
        std::string folder;
        std::string name;
    };

    std::vector<Domain> domains_;
    std::mutex mutex_;
    std::map<std::string, double> previousEnergy_;
    std::optional<Date> previousAt_;
};

} // namespace orvane
