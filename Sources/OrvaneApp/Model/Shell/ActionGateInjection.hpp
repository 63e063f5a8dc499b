#pragma once

#include "OrvaneApp/Model/Shell/ActionGate.hpp"

#include <optional>
#include <string>

namespace orvane {

// Sets the gate's state directly, as if an action ran: tests and the screen renders show a
// running action without starting one. Screens never use it; they call the model's operations.
class ActionGateInjection {
public:
    explicit ActionGateInjection(ActionGate& gate) : gate_(gate) {}

    // A running action is one asked for in `area`.
    void setWorking(bool value, ActionArea area = ActionArea::cleanup) {
        gate_.askedIn_ = area;
        gate_.setWorking(value);
    }
    void setActivity(const std::optional<std::string>& value) { gate_.setActivity(value); }

private:
    ActionGate& gate_;
};

inline ActionGateInjection inject(ActionGate& gate) {
    return ActionGateInjection(gate);
}

} // namespace orvane
