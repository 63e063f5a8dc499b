#include "OrvaneApp/Screens/ProcessScreens.hpp"

#include "OrvaneApp/Design/Page.hpp"
#include "OrvaneApp/Design/WindowBackdrop.hpp"
#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneApp/Views/Activity/CPULimitsCard.hpp"
#include "OrvaneApp/Views/Activity/PolicyConfirmSheet.hpp"
#include "OrvaneApp/Views/Activity/PolicyPanel.hpp"
#include "OrvaneApp/Views/Activity/ProcessDetailSheet.hpp"
#include "OrvaneApp/Views/Activity/ProcessList.hpp"
#include "OrvaneApp/Views/Activity/ProcessTableModel.hpp"
#include "OrvaneMetrics/Policies/ProcessPolicyEngine.hpp"

#include <QCheckBox>
#include <QMenu>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <unistd.h>

namespace orvane::screens {

using namespace design;

namespace {

struct Fixture {
    std::int32_t pid;
    std::int32_t parent;
    const char* name;
    const char* appName;
    const char* path;
    std::optional<double> cpu;
    std::uint64_t memory;
    double diskBytes;
    std::optional<double> networkBytes;
    bool own;
};

// A desktop session: the system's services, the shell, a browser with its content
// processes, an editor with its helpers, a terminal running a build, and Kestrin itself.
const Fixture fixtures[] = {
    {1, 0, "systemd", "systemd", "/usr/lib/systemd/systemd", 0.1, 12'400'000, 0, 0, false},
    {77, 2, "kworker/u16:2", "kworker/u16:2", nullptr, std::nullopt, 0, 0, std::nullopt, false},
    {640, 1, "NetworkManager", "NetworkManager", "/usr/sbin/NetworkManager", 0.3, 21'000'000, 0,
     1'200, false},
    {1502, 1, "systemd", "systemd", "/usr/lib/systemd/systemd", 0, 9'800'000, 0, 0, true},
    {912, 1502, "pipewire", "pipewire", "/usr/bin/pipewire", 1.1, 18'000'000, 0, 0, true},
    {1730, 1502, "gnome-shell", "gnome-shell", "/usr/bin/gnome-shell", 6.2, 420'000'000, 2'400, 0,
     true},
    {2210, 1730, "firefox-esr", "Firefox", "/usr/lib/firefox-esr/firefox-esr", 9.8, 2'100'000'000,
     180'000, 1'240'000, true},
    {2260, 2210, "Isolated Web Co", "Firefox", "/usr/lib/firefox-esr/firefox-esr", 14.6,
     610'000'000, 0, 0, true},
    {2281, 2210, "Web Content", "Firefox", "/usr/lib/firefox-esr/firefox-esr", 3.1, 240'000'000, 0,
     0, true},
    {3050, 1730, "code", "Code", "/usr/share/code/code", 6.1, 1'400'000'000, 52'000, 8'400, true},
    {3071, 3050, "code", "Code", "/usr/share/code/code", 112.4, 980'000'000, 0, 0, true},
    {3090, 3050, "node", "Code", "/usr/share/code/code", 4.2, 310'000'000, 12'000, 0, true},
    {4182, 1730, "thunderbird", "Thunderbird", "/usr/lib/thunderbird/thunderbird", 2.4, 640'000'000,
     4'000, 22'000, true},
    {4420, 1502, "gnome-terminal-server", "Terminal", "/usr/libexec/gnome-terminal-server", 2.4,
     120'000'000, 0, 0, true},
    {4431, 4420, "bash", "bash", "/usr/bin/bash", 0, 5'200'000, 0, 0, true},
    {4510, 4431, "cargo", "cargo", "/home/ada/.cargo/bin/cargo", 38.5, 860'000'000, 2'600'000, 0,
     true},
    {5120, 1502, "kestrin-app", "Kestrin", "/usr/local/bin/kestrin-app", 0.6, 96'000'000, 0, 0,
     true},
};

std::uint64_t startTimeOf(std::int32_t pid) {
    // Microseconds since 1970: the session began a day ago, later processes later.
    return static_cast<std::uint64_t>((ScreenModel::fixedNow.secondsSince1970 - 86'400) * 1e6) +
           static_cast<std::uint64_t>(pid) * 7'000'000;
}

} // namespace

std::vector<ProcessSample> sampleProcesses() {
    std::vector<ProcessSample> processes;
    for (const auto& fixture : fixtures) {
        ProcessSample sample;
        sample.identity = {fixture.pid, startTimeOf(fixture.pid)};
        sample.parentPID = fixture.parent;
        // The user's own processes belong to whoever draws the render, as the protection
        // rules compare with the running user.
        sample.uid = fixture.own ? ::getuid() : 0;
        sample.name = fixture.name;
        sample.appName = fixture.appName;
        if (fixture.path) {
            sample.executablePath = fixture.path;
        }
        sample.cpuPercent = fixture.cpu;
        sample.cpuTimeSeconds = fixture.cpu ? std::optional(*fixture.cpu * 36) : std::nullopt;
        if (fixture.memory > 0) {
            sample.memoryBytes = fixture.memory;
            sample.memoryIsRSS = true;
        }
        // No source on Linux gives a process's power, so the readings carry none.
        sample.diskReadBytesPerSec = fixture.diskBytes * 0.7;
        sample.diskWriteBytesPerSec = fixture.diskBytes * 0.3;
        if (fixture.networkBytes) {
            sample.networkRxBytesPerSec = *fixture.networkBytes * 0.9;
            sample.networkTxBytesPerSec = *fixture.networkBytes * 0.1;
        }
        sample.wakeupsPerSec = fixture.cpu ? std::optional(*fixture.cpu * 3) : std::nullopt;
        sample.intervalSeconds = 5;
        sample.isOwnedByCurrentUser = fixture.own;
        processes.push_back(std::move(sample));
    }
    return processes;
}

namespace {

ProcessSample processOf(const AppModel& model, std::int32_t pid) {
    for (const auto& process : model.snapshot().processes) {
        if (process.identity.pid == pid) {
            return process;
        }
    }
    return {};
}

// The session's processes, the build throttled and the editor under a CPU limit.
std::unique_ptr<ScreenModel> processModel() {
    auto model = std::make_unique<ScreenModel>();
    model->changeSnapshot([](SystemSnapshot& snapshot) { snapshot.processes = sampleProcesses(); });
    AppModel& app = model->model();
    const auto cargo = processOf(app, 4510);
    ActivePolicy throttle;
    throttle.pid = cargo.identity.pid;
    throttle.startTime = cargo.identity.startTime;
    throttle.name = cargo.name;
    throttle.kind = PolicyKind::throttle;
    throttle.appliedAt = ScreenModel::fixedNow.addingSeconds(-300);
    throttle.expiresAt = ScreenModel::fixedNow.addingSeconds(1500);
    throttle.runFraction = 0.3;
    app.setActivePolicies({throttle});
    app.setCPULimit("Code", 200);
    return model;
}

// The screen on the window's backdrop, as a page of its own.
std::unique_ptr<QWidget> onBackdrop(std::unique_ptr<ScreenModel> model,
                                    const std::function<QWidget*(AppModel&)>& screen) {
    auto host = std::make_unique<ScreenModelHost>(std::move(model));
    auto* backdrop = new WindowBackdrop(Theme::signal);
    auto* layout = new QVBoxLayout(backdrop);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen(host->model()));
    host->setScreen(backdrop);
    return host;
}

std::unique_ptr<QWidget> table(bool tree, bool menu) {
    auto model = processModel();
    if (!tree) {
        model->model().setPerProcessNetworkEnabled(true);
    }
    return onBackdrop(std::move(model), [tree, menu](AppModel& app) {
        auto* page = new Page;
        auto* list = new ProcessList(app);
        list->treeBox()->setChecked(tree);
        page->sections().addWidget(list);
        page->sections().addStretch(1);
        if (menu) {
            // The menu of the build's row, drawn in place under its "…" once the table is laid
            // out.
            const auto key = processOf(app, 4510).identity.key();
            QTimer::singleShot(0, list, [list, key] {
                const int row = list->rows().rowOf(key);
                auto* shown = list->actionsMenu(row);
                shown->setWindowFlags(Qt::Widget);
                const QRect cell =
                    list->table()->visualRect(list->rows().index(row, ProcessTableModel::actions));
                const QPoint corner = list->table()->viewport()->mapTo(list, cell.bottomRight());
                shown->resize(shown->sizeHint());
                shown->move(corner.x() - shown->width(), corner.y());
                shown->show();
                shown->raise();
            });
        }
        return page;
    });
}

// A sheet drawn as the page's only content, at its own size.
std::unique_ptr<QWidget> sheet(const std::function<QDialog*(AppModel&)>& make) {
    return onBackdrop(processModel(), [make](AppModel& app) {
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(40, 40, 40, 40);
        QDialog* dialog = make(app);
        // A sheet is a window of its own; here it is painted inside the render.
        dialog->setWindowFlags(Qt::Widget);
        dialog->setAutoFillBackground(true);
        layout->addWidget(dialog, 0, Qt::AlignHCenter | Qt::AlignTop);
        layout->addStretch(1);
        return holder;
    });
}

} // namespace

std::unique_ptr<QWidget> buildProcessScreen(ProcessScreen screen) {
    switch (screen) {
    case ProcessScreen::flat:
        return table(false, false);
    case ProcessScreen::tree:
        return table(true, false);
    case ProcessScreen::menu:
        return table(false, true);
    case ProcessScreen::throttleSheet:
        return sheet([](AppModel& app) {
            return new PolicyConfirmSheet(PolicyKind::throttle, processOf(app, 3071),
                                          ProcessPolicyEngine::throttlingLimitations,
                                          [](double) {});
        });
    case ProcessScreen::backgroundSheet:
        return sheet([](AppModel& app) {
            return new PolicyConfirmSheet(PolicyKind::background, processOf(app, 2260),
                                          ProcessPolicyEngine::throttlingLimitations,
                                          [](double) {});
        });
    case ProcessScreen::limitsCard:
        return onBackdrop(processModel(), [](AppModel& app) {
            auto* page = new Page;
            page->sections().addWidget(new CPULimitsCard(app));
            page->sections().addStretch(1);
            return page;
        });
    case ProcessScreen::policyPanel: {
        auto model = processModel();
        AppModel& app = model->model();
        // The battery saver on battery suggests the busy processes; Thunderbird is niced.
        auto settings = app.settings();
        settings.activeProfile = PerformanceProfileID::batterySaver;
        app.setSettings(settings);
        const auto mail = processOf(app, 4182);
        auto policies = app.activePolicies();
        ActivePolicy nice;
        nice.pid = mail.identity.pid;
        nice.startTime = mail.identity.startTime;
        nice.name = mail.name;
        nice.kind = PolicyKind::nice;
        nice.niceValue = 10;
        nice.appliedAt = ScreenModel::fixedNow.addingSeconds(-1200);
        policies.push_back(nice);
        app.setActivePolicies(policies);
        return onBackdrop(std::move(model), [](AppModel& made) {
            auto* page = new Page;
            page->sections().addWidget(new PolicyPanel(made));
            page->sections().addStretch(1);
            return page;
        });
    }
    case ProcessScreen::detailSheet:
        return sheet(
            [](AppModel& app) { return new ProcessDetailSheet(app, processOf(app, 2210)); });
    }
    return nullptr;
}

} // namespace orvane::screens
