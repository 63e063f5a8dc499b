/*
 * Builds the onboarding flow at a chosen step, and the local model's row in each of its states.
 * The assistant's state is injected into the model before the view is constructed. The onboarding
 * view is then driven from outside by clicking its own buttons until the wanted step is reached,
 * while the model row is simply placed in a card. In both cases the finished model moves into a
 * host first, and the view is built on the host's model.
 */
#include "OrvaneApp/Screens/OnboardingScreens.hpp"

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/WindowBackdrop.hpp"
#include "OrvaneApp/Model/Assistant/AssistantStateInjection.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsInjection.hpp"
#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneApp/Views/AIEngine/ModelInstallRow.hpp"
#include "OrvaneApp/Views/Onboarding/OnboardingView.hpp"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace orvane::screens {

using namespace design;

namespace {

// Other texts in these renders repeat these figures: the download total and the freed space use
// the 412 MB, the installed state uses version 1.2.0, and the message about too little memory uses
// the 1.60 GB. Change them together.
PinnedModel samplePinned() {
    PinnedModel pinned;
    pinned.name = "kestrin-judge";
    pinned.version = "1.2.0";
    pinned.url = "https://models.kestrin.example/kestrin-judge-1.2.0.gguf";
    pinned.sizeBytes = 412'000'000;
    pinned.minRAMBytes = 1'600'000'000;
    pinned.baseModel = "Qwen2.5 0.5B";
    pinned.license = "Apache-2.0";
    pinned.protocolVersion = 2;
    return pinned;
}

// The model this build publishes, in the state it starts in: not installed, or none published.
void withBundledModel(AppModel& model) {
    const auto bundled = PinnedModel::bundled();
    // The pinned model and its state are set in one step from the same optional, so a build
    // without a model cannot end up offering one to install.
    inject(model.assistant()).mutateState([&bundled](AssistantState& assistant) {
        assistant.pinned = bundled;
        assistant.modelState =
            bundled ? ModelState::notInstalled() : ModelState::noModelPublishedForThisBuild();
    });
}

void withAssistant(AppModel& model, ModelState state, bool pinned = true, bool linked = true,
                   std::optional<std::string> message = std::nullopt) {
    // The lambda captures the parameters by reference and moves from state and message, so it is
    // good for one call, made before this function returns.
    inject(model.assistant()).mutateState([&](AssistantState& assistant) {
        assistant.modelState = std::move(state);
        // Passing false leaves the pinned model as it was; it does not clear it.
        if (pinned) {
            assistant.pinned = samplePinned();
        }
        assistant.runtimeLinked = linked;
        // Without a message argument this is empty, which also removes any message set before.
        assistant.modelMessage = std::move(message);
    });
}

// Every capability the probe reports, as it reads them on a laptop of this system, with every
// level among them.
std::vector<Capability> laptopCapabilities() {
    using ID = CapabilityID;
    using Level = SupportLevel;
    // The provenance is optional because some rows have no source to name: the unsupported ones
    // pass nothing, and so does the row on disk access, although it is supported.
    const auto row = [](ID id, Level level, std::optional<Provenance> provenance,
                        std::string detail) {
        return Capability{id, level, provenance, std::move(detail)};
    };
    // Short names for the two sources in the table: values read from the kernel's files and
    // drivers, and values obtained by running a command-line tool.
    const auto file = Provenance::publicAPI;
    const auto tool = Provenance::cliTool;
    return {
        row(ID::cpuUsage, Level::supported, file,
            "Kernel tick counters from /proc/stat; percentages are deltas between samples."),
        row(ID::perCoreCPU, Level::supported, file,
            "Per logical core (hyper-threads appear as separate cores)."),
        row(ID::gpuUsage, Level::partial, file,
            "Device utilisation from the driver's sysfs statistics (Intel Iris Xe). "
            "Driver-specific files; no per-process GPU attribution."),
        row(ID::memoryPressure, Level::supported, file,
            "Kernel pressure level (normal/warning/critical) plus /proc/meminfo statistics."),
        row(ID::swap, Level::supported, file,
            "Swap occupancy from /proc/meminfo and swap-in/out page counters from /proc/vmstat."),
        row(ID::cpuTemperature, Level::supported, file,
            "CPU temperature readable (coretemp package sensor)."),
        row(ID::gpuTemperature, Level::unsupported, std::nullopt,
            "No GPU sensor. The thermal state of the kernel's thermal zones is used instead."),
        row(ID::ssdTemperature, Level::supported, file,
            "SSD temperature readable (nvme composite sensor)."),
        row(ID::batteryTemperature, Level::unsupported, std::nullopt,
            "The battery gauge reports no temperature."),
        row(ID::fanSpeed, Level::supported, file,
            "1 fan(s) readable via hwmon (read-only; Kestrin never sets fan speed)."),
        row(ID::thermalState, Level::supported, file,
            "Trip points of the kernel's thermal zones: the documented, always-available "
            "thermal signal."),
        row(ID::battery, Level::supported, file,
            "Charge, power source, time estimate, current, voltage and temperature via the "
            "battery's entry in /sys/class/power_supply."),
        row(ID::batteryHealth, Level::partial, file,
            "Cycle count and design/full-charge capacity from the battery gauge."),
        row(ID::chargeLimitNative, Level::supported, file,
            "The battery's built-in charge limit is set to 80 %."),
        row(ID::chargeLimitControl, Level::unsupported, std::nullopt,
            "Kestrin does not control charging by itself. Without Kestrin's charge service this "
            "is monitoring and advice only."),
        row(ID::perProcessEnergy, Level::unsupported, std::nullopt,
            "The kernel does not populate per-process energy on this computer. CPU time is "
            "shown instead."),
        row(ID::perProcessNetwork, Level::partial, file,
            "TCP bytes per process from the kernel's socket diagnostics. UDP and other "
            "protocols are not counted."),
        row(ID::perProcessDiskIO, Level::partial, file,
            "Bytes read/written per process (/proc/<pid>/io) for processes of the current user "
            "only."),
        row(ID::systemNetwork, Level::supported, file,
            "64-bit per-interface byte counters (/proc/net/dev). System-wide, not per process."),
        row(ID::smartHealth, Level::needsPermission, tool,
            "Overall SMART verdict from smartctl. This drive does not publish detailed "
            "attributes without root."),
        row(ID::fullDiskAccess, Level::supported, std::nullopt,
            "Every folder this user may read is scanned; folders that permissions keep closed "
            "are reported as unreadable."),
        row(ID::processPriorityControl, Level::partial, file,
            "Reversible background policy (SCHED_BATCH and the idle I/O class) for processes "
            "of the current user."),
        row(ID::processThrottling, Level::partial, file,
            "Experimental, opt-in SIGSTOP/SIGCONT duty cycling for non-protected processes of "
            "the current user. Approximate, not a hard cap."),
        row(ID::localModelMetal, Level::unsupported, std::nullopt,
            "No GPU acceleration for local inference here; it runs on the processor."),
        row(ID::docker, Level::unknown, tool, "Docker CLI not found."),
    };
}

void press(QAbstractButton* button) {
    // A click on a disabled button does nothing, so a step that keeps its button disabled would
    // stop the walk through the flow without an error.
    button->click();
    // Work that the click has queued runs here, before the next press. Without it the following
    // click could meet a view that has not finished changing. An application object has to exist
    // by then.
    QCoreApplication::processEvents();
}

} // namespace

std::unique_ptr<QWidget> buildOnboarding(OnboardingRender render) {
    auto model = std::make_unique<ScreenModel>();
    AppModel& app = model->model();
    // The local card as it shows where a model can be installed; this build's own state
    // (none published) offers no local card.
    if (render == OnboardingRender::aiLocal) {
        // The sample model is used here, so the local card appears whether or not this build has a
        // model of its own.
        withAssistant(app, ModelState::notInstalled());
    } else {
        withBundledModel(app);
    }
    if (render == OnboardingRender::thisComputer) {
        // Only the list of capabilities is replaced; the rest of the sample report stays as it is.
        auto report = ScreenModel::sampleCapabilities();
        report.capabilities = laptopCapabilities();
        inject(app.systemFacts()).setCapabilities(report);
    }
    // The host must own the model before the view is built, since the view works on host->model().
    // Moving the pointer leaves the model where it is in memory.
    auto host = std::make_unique<ScreenModelHost>(std::move(model));
    auto* view = new OnboardingView(host->model());
    host->setScreen(view);
    // The flow opens at step 0 and each press moves one step on, so a step's index is also the
    // number of presses needed to reach it. Privacy needs none, the computer's page goes to the
    // last step, and the three AI renders share one step.
    const int steps = render == OnboardingRender::privacy        ? 0
                      : render == OnboardingRender::thisComputer ? OnboardingText::lastStep
                                                                 : OnboardingText::aiStep;
    for (int step = 0; step < steps; ++step) {
        // The button is asked for again on each pass, so the press goes to whatever the view
        // currently gives as its primary button.
        press(view->primaryButton());
    }
    if (render == OnboardingRender::aiCloud) {
        // The step is found by its object name and type. A change to either makes findChild return
        // null, and the next line depends on a result.
        auto* ai = view->findChild<AIStep*>(QStringLiteral("aiStep"));
        // The cloud form is reached by choosing its card, so this has to follow the presses that
        // lead to the AI step.
        press(ai->card(OnboardingText::AIChoice::cloud)->button());
    }
    return host;
}

std::unique_ptr<QWidget> buildModelRow(ModelRowRender render) {
    auto model = std::make_unique<ScreenModel>();
    AppModel& app = model->model();
    // Each case sets the whole assistant state through withAssistant. There is no default branch,
    // so a compiler with the usual warnings on can point out a new enumerator that has no case
    // here.
    switch (render) {
    case ModelRowRender::absent:
        withAssistant(app, ModelState::notInstalled());
        break;
    case ModelRowRender::downloading:
        // 151 MB of 412 MB puts the progress at about 37 %.
        withAssistant(app, ModelState::downloading(151'000'000, 412'000'000));
        break;
    case ModelRowRender::verifying:
        withAssistant(app, ModelState::verifying());
        break;
    case ModelRowRender::installed:
        // The two true values repeat the defaults; they are written out only because the message
        // comes after them in the parameter list.
        withAssistant(app, ModelState::installed("1.2.0"), true, true,
                      "Model installed and verified.");
        break;
    case ModelRowRender::failed:
        // The same text goes into the state and into the message, so both places that can carry
        // the reason agree.
        withAssistant(app, ModelState::failed("Network error: the connection was reset."), true,
                      true, "Network error: the connection was reset.");
        break;
    case ModelRowRender::removed:
        // The state is the same as for an absent model; the message alone sets this row apart.
        withAssistant(app, ModelState::notInstalled(), true, true, "Model removed, 412 MB freed.");
        break;
    case ModelRowRender::incompatible:
        withAssistant(app, ModelState::incompatible("The model needs about 1.60 GB of memory; this "
                                                    "computer has 1.00 GB."));
        break;
    case ModelRowRender::noModel:
        // No sample model is pinned here, in keeping with a build that publishes none.
        withAssistant(app, ModelState::noModelPublishedForThisBuild(), false);
        break;
    case ModelRowRender::noRuntime:
        // The model is pinned and not installed, as in the absent case, but the runtime is marked
        // as not linked. That flag is the only difference between the two.
        withAssistant(app, ModelState::notInstalled(), true, false);
        break;
    }
    auto host = std::make_unique<ScreenModelHost>(std::move(model));
    auto* backdrop = new WindowBackdrop(Theme::good);
    auto* layout = new QVBoxLayout(backdrop);
    layout->setContentsMargins(20, 20, 20, 20);
    auto* card = new Card(QStringLiteral("Local model"), 22);
    card->content().addWidget(new ModelInstallRow(host->model()));
    layout->addWidget(card);
    // The stretch takes up the height that is left, which keeps the card at the top instead of
    // letting it grow to fill the window.
    layout->addStretch(1);
    host->setScreen(backdrop);
    return host;
}

} // namespace orvane::screens
