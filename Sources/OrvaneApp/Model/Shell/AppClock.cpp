#include "OrvaneApp/Model/Shell/AppClock.hpp"

#include <QTimer>

namespace orvane {

ScheduledCall SystemAppClock::schedule(std::chrono::milliseconds delay, QObject* context,
                                       std::function<void()> action) {
    ScheduledCall call(std::make_shared<ScheduledCall::State>());
    // The context makes Qt drop the timer with the object, and run it on the object's thread.
    QTimer::singleShot(delay, context, [call, action = std::move(action)] {
        if (call.claim()) {
            action();
        }
    });
    return call;
}

} // namespace orvane
