#pragma once

#include "OrvaneCore/Time/Date.hpp"

#include <chrono>
#include <functional>
#include <memory>

class QObject;

namespace orvane {

// One call an `AppClock` has scheduled. Copies share the call; dropping every copy does not
// cancel it, so a fire-and-forget call needs no keeping.
class ScheduledCall {
public:
    struct State {
        bool cancelled = false;
        bool ran = false;
    };

    // Nothing scheduled: never pending, cancelling does nothing.
    ScheduledCall() = default;
    explicit ScheduledCall(std::shared_ptr<State> state) : state_(std::move(state)) {}

    void cancel() const {
        if (state_) {
            state_->cancelled = true;
        }
    }
    bool isPending() const { return state_ && !state_->cancelled && !state_->ran; }

    // For clocks: true, and the call counts as run, when it may run now.
    bool claim() const {
        if (!isPending()) {
            return false;
        }
        state_->ran = true;
        return true;
    }

private:
    std::shared_ptr<State> state_;
};

// The application's source of "now" and of delayed calls, injected so that tests run in
// virtual time. Everything here is used on the GUI thread only.
class AppClock {
public:
    virtual ~AppClock() = default;

    virtual Date now() const = 0;

    // Runs `action` on the GUI thread once `delay` has passed, unless the call is cancelled
    // or `context` is destroyed first (so an action may use `context` freely).
    virtual ScheduledCall schedule(std::chrono::milliseconds delay, QObject* context,
                                   std::function<void()> action) = 0;

    // This clock as the backend's date source; the clock must outlive its users.
    Clock dateClock() const {
        return [this] { return now(); };
    }
};

// The real clock: the system's date and Qt's timers.
class SystemAppClock final : public AppClock {
public:
    Date now() const override { return Date::now(); }
    ScheduledCall schedule(std::chrono::milliseconds delay, QObject* context,
                           std::function<void()> action) override;
};

} // namespace orvane
