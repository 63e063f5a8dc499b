#pragma once

#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"

#include <utility>

namespace orvane {

// Writes the assistant area's fields directly, as if the model manager and the keyring had
// reported them: tests and the screen renders show models and keys this machine does not
// hold. Screens never use it; they call the area's operations.
class AssistantStateInjection {
public:
    explicit AssistantStateInjection(AssistantModel& area) : area_(area) {}

    template <typename Change> void mutateState(Change&& change) {
        area_.mutateState(std::forward<Change>(change));
    }
    void setCloudKeyStored(bool value) { area_.setCloudKeyStored(value); }
    void setCloudTokensUsed(std::int64_t value) { area_.setCloudTokensUsed(value); }

private:
    AssistantModel& area_;
};

inline AssistantStateInjection inject(AssistantModel& area) {
    return AssistantStateInjection(area);
}

} // namespace orvane
