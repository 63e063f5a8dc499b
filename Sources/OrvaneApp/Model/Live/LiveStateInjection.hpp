#pragma once

#include "OrvaneApp/Model/Live/LiveModel.hpp"

#include <utility>

namespace orvane {

// Writes the live area's fields directly, as if the engine had sampled them: tests and the
// screen renders show machines, histories and alerts other than this one's. Screens never use
// it; they read the area and call its operations.
class LiveStateInjection {
public:
    explicit LiveStateInjection(LiveModel& area) : area_(area) {}

    void setSnapshot(const SystemSnapshot& value) { area_.setSnapshot(value); }
    void setActiveAlerts(const std::vector<SystemAlert>& value) { area_.setActiveAlerts(value); }
    void setCpuLive(const LiveSeries& value) { area_.setCpuLive(value); }
    void setMemLive(const LiveSeries& value) { area_.setMemLive(value); }
    void setRxLive(const LiveSeries& value) { area_.setRxLive(value); }
    void setTxLive(const LiveSeries& value) { area_.setTxLive(value); }
    void setPowerLive(const LiveSeries& value) { area_.setPowerLive(value); }
    void setGpuLive(const LiveSeries& value) { area_.setGpuLive(value); }
    void setTempLive(const LiveSeries& value) { area_.setTempLive(value); }
    template <typename Change> void mutateSnapshot(Change&& change) {
        area_.mutateSnapshot(std::forward<Change>(change));
    }
    template <typename Change> void mutateCpuLive(Change&& change) {
        area_.mutateCpuLive(std::forward<Change>(change));
    }

private:
    LiveModel& area_;
};

inline LiveStateInjection inject(LiveModel& area) {
    return LiveStateInjection(area);
}

} // namespace orvane
