/*
 * Decides once, at construction, whether the application has an update controller, and mirrors
 * that controller's ability to check as a property with a change signal. Only the presence of a
 * feed address counts here; its text is not passed to the factory. Without a controller nothing is
 * observed and no report is posted.
 */
#include "OrvaneApp/Model/Updates/AppUpdater.hpp"

#include "OrvaneApp/Model/Shell/RunThenApply.hpp"

#include <QPointer>
#include <QProcessEnvironment>

namespace orvane {

AppUpdater::AppUpdater(const std::optional<std::string>& feedAddress,
                       const std::map<std::string, std::string>& environment,
                       const ControllerFactory& makeController, QObject* parent)
    : QObject(parent) {
    if (!feedAddress) {
        return;
    }
    // Presence alone counts, so a variable set to an empty value works too.
    if (environment.contains("KESTRIN_UITEST") && !environment.contains("KESTRIN_UITEST_UPDATER")) {
        return;
    }
    controller_ = makeController();
    if (!controller_) {
        return;
    }
    // Reports may come from any thread: each is posted to this object's thread and dropped
    // when the updater is gone by then.
    QPointer<AppUpdater> self(this);
    const auto report = [self](bool value) {
        detail::postToApplication([self, value] {
            if (self) {
                self->setCanCheck(value);
            }
        });
    };
    // Observing starts before the first read, so a change between the two is still reported.
    controller_->observeCanCheck(report);
    report(controller_->canCheckForUpdates());
}

AppUpdater::~AppUpdater() {
    if (controller_) {
        controller_->observeCanCheck({});
    }
}

std::map<std::string, std::string> AppUpdater::launchEnvironment() {
    const auto environment = QProcessEnvironment::systemEnvironment();
    std::map<std::string, std::string> values;
    for (const char* name : {"KESTRIN_UITEST", "KESTRIN_UITEST_UPDATER"}) {
        if (environment.contains(name)) {
            values.emplace(name, environment.value(name).toStdString());
        }
    }
    return values;
}

void AppUpdater::setCanCheck(bool value) {
    // Repeated reports of the same value emit no signal.
    if (canCheck_ != value) {
        canCheck_ = value;
        Q_EMIT canCheckDidChange();
    }
}

} // namespace orvane
