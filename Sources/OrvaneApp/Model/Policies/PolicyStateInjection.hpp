#pragma once

#include "OrvaneApp/Model/Policies/PolicyModel.hpp"

namespace orvane {

// Writes the policy area's fields directly, as if the engine had reported them: tests and the
// screen renders show policies no process here carries. Screens never use it; they call the
// area's operations.
class PolicyStateInjection {
public:
    explicit PolicyStateInjection(PolicyModel& area) : area_(area) {}

    void setActivePolicies(const std::vector<ActivePolicy>& value) {
        area_.setActivePolicies(value);
    }
    void setCpuLimits(const std::vector<CPULimitRule>& value) { area_.setCpuLimits(value); }
    void setRecoveredPolicies(std::int64_t value) { area_.setRecoveredPolicies(value); }
    void setProtection(const ProtectionContext& value) { area_.setProtection(value); }

private:
    PolicyModel& area_;
};

inline PolicyStateInjection inject(PolicyModel& area) {
    return PolicyStateInjection(area);
}

} // namespace orvane
