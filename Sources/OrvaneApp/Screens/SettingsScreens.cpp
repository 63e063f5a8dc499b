/*
 * Builds the Settings screen and the uninstall sheet as finished widgets over a prepared
 * application state. The settings builders create a ScreenModel, fill its state, and pass it to
 * hostOn, which moves it into a ScreenModelHost and puts the view on a backdrop. State is set
 * before the view is constructed, so the view can read it while it is being built. The uninstall
 * builders differ only in the report that they hand to uninstallSheet, which makes its own model.
 * The widget returned is the host, which the caller owns.
 */
#include "OrvaneApp/Screens/SettingsScreens.hpp"

#include "OrvaneApp/Design/WindowBackdrop.hpp"
#include "OrvaneApp/Model/Assistant/AssistantStateInjection.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineStateInjection.hpp"
#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneApp/Views/Settings/SettingsView.hpp"
#include "OrvaneApp/Views/Settings/UninstallSheet.hpp"

#include <QVBoxLayout>
#include <functional>
#include <optional>
#include <string>

namespace orvane::screens {

using namespace design;

namespace {

// The model goes into the host first, because `screen` builds its view on a reference to the
// host's model. The backdrop is a bare pointer until setScreen hands it over; the layout and the
// view are Qt children of the backdrop and go with it.
std::unique_ptr<QWidget> hostOn(std::unique_ptr<ScreenModel> model,
                                const std::function<QWidget*(AppModel&)>& screen) {
    auto host = std::make_unique<ScreenModelHost>(std::move(model));
    auto* backdrop = new WindowBackdrop(Theme::good);
    auto* layout = new QVBoxLayout(backdrop);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen(host->model()));
    host->setScreen(backdrop);
    return host;
}

// Fixed figures take the place of measured ones, so repeated renders show the same overhead. The
// memory value is 118 MB in decimal units, or about 112.5 MiB.
void withOverhead(ScreenModel& model) {
    model.changeSnapshot([](SystemSnapshot& snapshot) {
        snapshot.overhead.cpuPercent = 0.84;
        snapshot.overhead.residentBytes = 118'000'000;
        snapshot.overhead.lastSampleMilliseconds = 3.6;
    });
}

} // namespace

std::unique_ptr<QWidget> buildSettingsFresh() {
    auto model = std::make_unique<ScreenModel>();
    withOverhead(*model);
    // The model this build publishes, in the state it starts in: not installed, or none.
    inject(model->model().assistant()).mutateState([](AssistantState& assistant) {
        // Must come before modelState, because the next statement tests `pinned` to choose the
        // state.
        assistant.pinned = PinnedModel::bundled();
        assistant.modelState = assistant.pinned ? ModelState::notInstalled()
                                                : ModelState::noModelPublishedForThisBuild();
    });
    return hostOn(std::move(model), [](AppModel& app) { return new SettingsView(app); });
}

std::unique_ptr<QWidget> buildSettingsConfigured() {
    auto model = std::make_unique<ScreenModel>();
    withOverhead(*model);
    AppModel& app = model->model();
    AppSettings settings;
    settings.foregroundSampleSeconds = 30;
    // 12 hours × 3,600 seconds.
    settings.retention.rawSeconds = 43'200;
    settings.menuBarMetrics = {"cpu", "temperature", "power"};
    settings.cloudProvider = "custom";
    settings.cloudEndpoint = "https://llm.example.com/v1";
    settings.cloudModel = "qwen2.5-14b-instruct";
    settings.cloudTokenLimit = 250'000;
    settings.cloudLimitPeriod = CloudLimitPeriod::day;
    settings.decisionsEngine = AIEngine::cloud;
    settings.notificationsEnabled = false;
    // The settings are filled in on a local object and stored in one call, so the model receives
    // them as a whole.
    app.setSettings(settings);
    inject(app.assistant()).setCloudKeyStored(true);
    // 31,420 of the 250,000 tokens allowed per day is about 12.6 percent, so this state stays
    // below the limit.
    inject(app.assistant()).setCloudTokensUsed(31'420);
    inject(app.assistant()).mutateState([](AssistantState& assistant) {
        assistant.pinned = PinnedModel::bundled();
        // The version is read through `pinned`, so the test also guards the dereference when this
        // build has no model.
        assistant.modelState = assistant.pinned ? ModelState::installed(assistant.pinned->version)
                                                : ModelState::noModelPublishedForThisBuild();
    });
    inject(app.quarantine()).setSysHelperInstalled(true);
    return hostOn(std::move(model), [](AppModel& model) { return new SettingsView(model); });
}

namespace {

// The sheet, showing `outcome` when given; `outcome` gets the model's home folder.
std::unique_ptr<QWidget> uninstallSheet(
    const std::function<std::optional<Uninstaller::Report>(const std::string& home)>& outcome) {
    auto host = std::make_unique<ScreenModelHost>(std::make_unique<ScreenModel>());
    auto* backdrop = new WindowBackdrop(Theme::signal);
    auto* layout = new QVBoxLayout(backdrop);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* sheet = new UninstallSheet(host->model());
    // The report is requested only now because its paths start from the home folder of the model
    // inside the host. Without a report the sheet stays as it was constructed.
    if (const auto report = outcome(host->model().removalPolicy().home())) {
        sheet->showOutcome(*report);
    }
    layout->addWidget(sheet);
    // The stretch takes the spare height below the sheet, which keeps the sheet at the top of the
    // backdrop.
    layout->addStretch(1);
    host->setScreen(backdrop);
    return host;
}

} // namespace

std::unique_ptr<QWidget> buildUninstallSheet() {
    return uninstallSheet([](const std::string&) { return std::nullopt; });
}

std::unique_ptr<QWidget> buildUninstallSheetWithProblems() {
    return uninstallSheet([](const std::string& home) {
        Uninstaller::Report report;
        report.restored = 3;
        const std::string blocked = home + "/Downloads/Recordings/planning-meeting.mp4";
        // The same string names the item here and in whyNotRestored, so that the reason can be
        // matched with its item.
        report.notRestored = {blocked};
        report.whyNotRestored = {
            {blocked, "Could not open folder " + home + "/Downloads/Recordings: Not a directory"}};
        report.keptQuarantine = home + "/Kestrin Quarantine";
        report.removed = {home + "/.local/share/Kestrin", home + "/.config/Kestrin",
                          home + "/.local/share/applications/kestrin.desktop"};
        return std::optional(report);
    });
}

} // namespace orvane::screens
