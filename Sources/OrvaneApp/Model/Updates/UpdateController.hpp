#pragma once

#include <functional>

namespace orvane {

// The software-update framework's side of the update checker: it checks the feed, verifies
// and installs what it finds. This system gets its updates through the distribution's
// packages, so the application ships none; the interface is what `AppUpdater` needs of one.
class UpdateController {
public:
    virtual ~UpdateController() = default;

    // Whether a user-initiated check can start now.
    virtual bool canCheckForUpdates() const = 0;
    // Starts a user-initiated check.
    virtual void checkForUpdates() = 0;
    // Calls `changed` with the new value whenever `canCheckForUpdates` changes, from any
    // thread; nothing is called once the observer is replaced or the controller is gone.
    virtual void observeCanCheck(std::function<void(bool)> changed) = 0;

    // The automatic-check preferences the Settings screen shows.
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
};

} // namespace orvane
