#pragma once

#include <functional>
#include <string>

namespace orvane {

// One desktop notification: shown at once; a later one with the same identifier replaces it.
struct Notification {
    std::string identifier;
    std::string title;
    std::string body;

    friend bool operator==(const Notification&, const Notification&) = default;
};

enum class NotificationDelivery { delivered, notDelivered };

// Where the model's notifications go: the desktop's notification service (Desktop/), or
// nothing where there is none. GUI thread only.
class Notifier {
public:
    // Told on the GUI thread whether the notification reached a notification server.
    using Done = std::function<void(NotificationDelivery)>;

    virtual ~Notifier() = default;

    // Hands `notification` over without waiting; never throws. A refusal or a missing server
    // is reported to `done` (which may be empty) as notDelivered, nothing else.
    virtual void post(const Notification& notification, Done done = {}) = 0;
};

} // namespace orvane
