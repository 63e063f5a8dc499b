#pragma once

#include "OrvaneApp/Model/Charge/ChargeModel.hpp"

namespace orvane {

// Writes the charge area's fields directly, as if the service had reported them: tests and the
// screen renders show states no charge service on this machine produces. Screens never use it;
// they call the area's operations.
class ChargeStateInjection {
public:
    explicit ChargeStateInjection(ChargeModel& area) : area_(area) {}

    void setChargeLimitStatus(const std::optional<ChargeLimitStatus>& value) {
        area_.setChargeLimitStatus(value);
    }
    void setChargeState(const ChargeControlState& value) { area_.setChargeState(value); }
    void setChargeConfig(const ChargeConfig& value) { area_.setChargeConfig(value); }
    void setChargeApplying(const std::optional<std::int64_t>& value) {
        area_.setChargeApplying(value);
    }
    void setChargeRestoreFailed(bool value) { area_.setChargeRestoreFailed(value); }
    void setUninstalling(bool value) { area_.setUninstalling(value); }
    void setChargeBusy(bool value) { area_.setChargeBusy(value); }
    void setChargeStarting(bool value) { area_.setChargeStarting(value); }

private:
    ChargeModel& area_;
};

inline ChargeStateInjection inject(ChargeModel& area) {
    return ChargeStateInjection(area);
}

} // namespace orvane
