/*
 * Builds the main window's root view and the tray panel over sample state. Each builder prepares a
 * ScreenModel first, with alerts, policies, a section or a missing battery, and then moves it into
 * a ScreenModelHost. After that move the local pointer is empty, so the view is given the model
 * through the host.
 */
#include "OrvaneApp/Screens/ShellScreens.hpp"

#include "OrvaneApp/Model/Live/LiveStateInjection.hpp"
#include "OrvaneApp/Model/Policies/PolicyStateInjection.hpp"
#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneApp/Views/Shell/MenuBarPanel.hpp"
#include "OrvaneApp/Views/Shell/RootView.hpp"

namespace orvane::screens {

namespace {

std::unique_ptr<ScreenModelHost> hostWithRoot(std::unique_ptr<ScreenModel> model) {
    auto host = std::make_unique<ScreenModelHost>(std::move(model));
    host->setScreen(new RootView(host->model()));
    return host;
}

} // namespace

std::unique_ptr<QWidget> buildWindowQuiet() {
    return hostWithRoot(std::make_unique<ScreenModel>());
}

std::unique_ptr<QWidget> buildWindowBadges() {
    auto model = std::make_unique<ScreenModel>();
    // Alerts and policies are injected as ready values, so the badges do not depend on what the
    // machine is doing.
    inject(model->model().live()).setActiveAlerts(ScreenModel::sampleAlerts());
    inject(model->model().policies()).setActivePolicies({ScreenModel::samplePolicy()});
    model->model().setSection(AppSection::activity);
    // The glow shows its final colour at once.
    auto host = hostWithRoot(std::move(model));
    return host;
}

std::unique_ptr<QWidget> buildWindowNoBattery() {
    auto model = std::make_unique<ScreenModel>();
    model->withoutBattery();
    model->model().setSection(AppSection::settings);
    return hostWithRoot(std::move(model));
}

// Uses the same alerts and policy as buildWindowBadges, but hosts a MenuBarPanel directly, since
// hostWithRoot would put a RootView there.
std::unique_ptr<QWidget> buildMenuBarPanel() {
    auto model = std::make_unique<ScreenModel>();
    inject(model->model().live()).setActiveAlerts(ScreenModel::sampleAlerts());
    inject(model->model().policies()).setActivePolicies({ScreenModel::samplePolicy()});
    auto host = std::make_unique<ScreenModelHost>(std::move(model));
    host->setScreen(new MenuBarPanel(host->model()));
    return host;
}

} // namespace orvane::screens
