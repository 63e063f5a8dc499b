// The Activity screen's process policies on the GUI thread: with the policy panel, the process
// list and a process's detail sheet open, one snapshot arrives and the three refresh. Measured
// per snapshot, without a display and on an X server of the benchmark's own whose active
// window belongs to this process (the views must learn the app in front without asking it).
#include "OrvaneApp/Model/Live/LiveStateInjection.hpp"
#include "OrvaneApp/Model/Policies/PolicyStateInjection.hpp"
#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneApp/Views/Activity/PolicyPanel.hpp"
#include "OrvaneApp/Views/Activity/ProcessDetailSheet.hpp"
#include "OrvaneApp/Views/Activity/ProcessList.hpp"
#include "OrvaneMetrics/Policies/ProtectionContext.hpp"
#include "Support/PrivateXServer.hpp"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <optional>
#include <unistd.h>

namespace {

using namespace orvane;
using screens::ScreenModel;

// The fixture's snapshot, its figures moved by `round`.
SystemSnapshot snapshotAt(int round) {
    SystemSnapshot snapshot = ScreenModel::sampleSnapshot();
    for (auto& process : snapshot.processes) {
        if (process.cpuPercent) {
            *process.cpuPercent += round;
        }
    }
    snapshot.processesSampledAt = Date(ScreenModel::fixedNow.secondsSince1970 + round);
    return snapshot;
}

void BM_PolicyViewsSnapshot(benchmark::State& state) {
    const bool display = state.range(0) == 1;
    std::optional<testing::PrivateXServer> server;
    std::optional<testing::EnvironmentValue> displayVariable;
    std::optional<testing::Desktop> desktop;
    const testing::EnvironmentValue wayland("WAYLAND_DISPLAY", nullptr);
    const testing::EnvironmentValue session("XDG_SESSION_TYPE", display ? "x11" : nullptr);
    if (display) {
        server.emplace();
        if (server->display().empty()) {
            state.SkipWithError("Xvfb could not start");
            return;
        }
        displayVariable.emplace("DISPLAY", server->display().c_str());
        desktop.emplace(server->display());
        desktop->activate(desktop->window(static_cast<std::uint32_t>(::getpid())));
    } else {
        displayVariable.emplace("DISPLAY", nullptr);
    }

    ScreenModel screen;
    AppModel& model = screen.model();
    auto settings = model.settings();
    settings.activeProfile = PerformanceProfileID::batterySaver;
    model.setSettings(settings);
    PolicyPanel panel(model);
    panel.resize(1000, 1400);
    panel.show();
    ProcessList list(model);
    list.resize(1100, 900);
    list.show();
    ProcessDetailSheet sheet(model, model.live().snapshot().processes.front());
    sheet.show();
    const SystemSnapshot snapshots[] = {snapshotAt(1), snapshotAt(2)};
    // What the snapshot thread gathers with each snapshot, ready before the loop.
    const ProtectionContext protection = ProtectionContext::current();
    QApplication::processEvents();
    int round = 0;
    for (auto _ : state) {
        // The snapshot's arrival, as the model's snapshot task posts it to the GUI thread.
        inject(model.policies()).setProtection(protection);
        inject(model.live()).setSnapshot(snapshots[round++ % 2]);
        // The queued refreshes run on this turn of the event loop.
        QApplication::processEvents();
    }
    state.SetLabel(display ? "X11 display, a window in front" : "no display");
}
BENCHMARK(BM_PolicyViewsSnapshot)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
