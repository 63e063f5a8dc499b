#pragma once
// Stands in for the desktop's notification server, which a test machine does not run: it
// records what it was handed and tells every notification delivered.

#include "OrvaneApp/Model/Shell/Notifier.hpp"

#include <vector>

namespace orvane::testing {

class RecordingNotifier : public Notifier {
public:
    void post(const Notification& notification, Done done) override {
        posted.push_back(notification);
        if (done) {
            done(NotificationDelivery::delivered);
        }
    }
    std::vector<Notification> posted;
};

} // namespace orvane::testing
