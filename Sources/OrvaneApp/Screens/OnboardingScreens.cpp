#include "OrvaneApp/Screens/OnboardingScreens.hpp"

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/WindowBackdrop.hpp"
#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneApp/Views/AIEngine/ModelInstallRow.hpp"
#include "OrvaneApp/Views/Onboarding/FullDiskAccessSheet.hpp"
#include "OrvaneApp/Views/Onboarding/OnboardingView.hpp"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace orvane::screens {

using namespace design;

namespace {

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

void withAssistant(AppModel& model, ModelState state, bool pinned = true, bool linked = true,
                   std::optional<std::string> message = std::nullopt) {
    model.mutateAssistant([&](AssistantState& assistant) {
        assistant.modelState = std::move(state);
        if (pinned) {
            assistant.pinned = samplePinned();
        }
        assistant.runtimeLinked = linked;
        assistant.modelMessage = std::move(message);
    });
}

void press(QAbstractButton* button) {
    button->click();
    QCoreApplication::processEvents();
}

} // namespace

std::unique_ptr<QWidget> buildOnboarding(OnboardingRender render) {
    auto model = std::make_unique<ScreenModel>();
    AppModel& app = model->model();
    withAssistant(app, ModelState::notInstalled());
    if (render == OnboardingRender::thisComputer) {
        // A report with every level shown.
        auto report = ScreenModel::sampleCapabilities();
        if (report.capabilities.size() > 3) {
            report.capabilities[1].level = SupportLevel::partial;
            report.capabilities[2].level = SupportLevel::needsPermission;
            report.capabilities[3].level = SupportLevel::unsupported;
        }
        app.setCapabilities(report);
    }
    auto host = std::make_unique<ScreenModelHost>(std::move(model));
    auto* view = new OnboardingView(host->model());
    host->setScreen(view);
    const int steps = render == OnboardingRender::privacy        ? 0
                      : render == OnboardingRender::thisComputer ? OnboardingText::lastStep
                                                                 : OnboardingText::aiStep;
    for (int step = 0; step < steps; ++step) {
        press(view->primaryButton());
    }
    if (render == OnboardingRender::aiCloud) {
        auto* ai = view->findChild<AIStep*>(QStringLiteral("aiStep"));
        press(ai->card(OnboardingText::AIChoice::cloud)->button());
    }
    return host;
}

std::unique_ptr<QWidget> buildFullDiskAccessSheet() {
    auto host = std::make_unique<ScreenModelHost>(std::make_unique<ScreenModel>());
    auto* backdrop = new WindowBackdrop(Theme::signal);
    auto* layout = new QVBoxLayout(backdrop);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new FullDiskAccessSheet(host->model()));
    host->setScreen(backdrop);
    return host;
}

std::unique_ptr<QWidget> buildModelRow(ModelRowRender render) {
    auto model = std::make_unique<ScreenModel>();
    AppModel& app = model->model();
    switch (render) {
    case ModelRowRender::absent:
        withAssistant(app, ModelState::notInstalled());
        break;
    case ModelRowRender::downloading:
        withAssistant(app, ModelState::downloading(151'000'000, 412'000'000));
        break;
    case ModelRowRender::verifying:
        withAssistant(app, ModelState::verifying());
        break;
    case ModelRowRender::installed:
        withAssistant(app, ModelState::installed("1.2.0"), true, true,
                      "Model installed and verified.");
        break;
    case ModelRowRender::failed:
        withAssistant(app, ModelState::failed("Network error: the connection was reset."), true,
                      true, "Network error: the connection was reset.");
        break;
    case ModelRowRender::removed:
        withAssistant(app, ModelState::notInstalled(), true, true, "Model removed, 412 MB freed.");
        break;
    case ModelRowRender::incompatible:
        withAssistant(app, ModelState::incompatible("The model needs about 1.60 GB of memory; this "
                                                    "computer has 1.00 GB."));
        break;
    case ModelRowRender::noModel:
        withAssistant(app, ModelState::noModelPublishedForThisBuild(), false);
        break;
    case ModelRowRender::noRuntime:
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
    layout->addStretch(1);
    host->setScreen(backdrop);
    return host;
}

} // namespace orvane::screens
