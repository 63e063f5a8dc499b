#pragma once

#include "OrvaneApp/Model/Updates/UpdateController.hpp"

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace orvane {

// The update checker of the application: it owns an update controller only when an update
// feed is configured, and mirrors whether a check can start now into `canCheck`, which the
// "Check for Updates…" command and the Settings screen read. No feed is configured in this
// build (updates come with the distribution's packages), so in practice there is no
// controller and the command stays disabled.
//
// One instance per process, made by the application's entry and handed to its users. Lives
// on the GUI thread; the controller's reports from other threads are carried over to it and
// dropped once the updater is gone.
class AppUpdater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY canCheckDidChange)

public:
    using ControllerFactory = std::function<std::unique_ptr<UpdateController>()>;

    // Makes the controller with `makeController` when `feedAddress` is given, unless
    // `environment` has KESTRIN_UITEST without KESTRIN_UITEST_UPDATER (user-interface tests
    // run without updates), then takes its can-check state at once and follows it.
    AppUpdater(const std::optional<std::string>& feedAddress,
               const std::map<std::string, std::string>& environment,
               const ControllerFactory& makeController, QObject* parent = nullptr);
    ~AppUpdater() override;

    // The two launch variables above, read from the process environment.
    static std::map<std::string, std::string> launchEnvironment();

    // Absent without a feed; its users then show or do nothing.
    UpdateController* controller() const { return controller_.get(); }
    bool canCheck() const { return canCheck_; }

Q_SIGNALS:
    void canCheckDidChange();

private:
    void setCanCheck(bool value);

    std::unique_ptr<UpdateController> controller_;
    bool canCheck_ = false;
};

} // namespace orvane
