#pragma once

#include "OrvaneApp/Model/SystemFacts/SystemFactsModel.hpp"

namespace orvane {

// Writes the system-facts area's fields directly, as if the probes had reported them: tests
// and the screen renders show machines and logs other than this one. Screens never use it;
// they call the area's operations.
class SystemFactsInjection {
public:
    explicit SystemFactsInjection(SystemFactsModel& area) : area_(area) {}

    void setCapabilities(const std::optional<CapabilityReport>& value) {
        area_.setCapabilities(value);
    }
    void setStartupItems(const std::vector<StartupItem>& value) { area_.setStartupItems(value); }
    void setPowerSummary(const std::optional<PowerSummary>& value) { area_.setPowerSummary(value); }
    void setPowerEvents(const std::optional<std::vector<PowerEvent>>& value) {
        area_.setPowerEvents(value);
    }
    void setPowerEventsLoading(bool value) { area_.setPowerEventsLoading(value); }
    void setStorageHealth(const std::optional<StorageHealthReport>& value) {
        area_.setStorageHealth(value);
    }
    void setDiagnosis(const std::optional<Diagnosis>& value) { area_.setDiagnosis(value); }

private:
    SystemFactsModel& area_;
};

inline SystemFactsInjection inject(SystemFactsModel& area) {
    return SystemFactsInjection(area);
}

} // namespace orvane
