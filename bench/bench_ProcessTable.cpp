// The process table on the GUI thread: one snapshot of 1,000 processes arrives (as the engine
// delivers one a second while the window is visible), the table recomputes its rows, updates
// its page in place and repaints. Measured per update, flat (sorted by CPU) and as a tree; the
// repaint is measured with and without, so the model's share can be read apart.
#include "OrvaneApp/Model/Live/LiveStateInjection.hpp"
#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneApp/Views/Activity/ProcessList.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

using orvane::Date;
using orvane::ProcessList;
using orvane::ProcessSample;
using orvane::SystemSnapshot;
using orvane::screens::ScreenModel;

constexpr int processCount = 1000;

// 1,000 processes in a tree about six levels deep, whose figures move with `round`.
SystemSnapshot snapshotAt(int round) {
    SystemSnapshot snapshot = ScreenModel::sampleSnapshot();
    snapshot.processes.clear();
    for (int index = 0; index < processCount; ++index) {
        ProcessSample process;
        const int pid = 100 + index;
        process.identity = {pid, 1'700'000'000'000'000ull + static_cast<std::uint64_t>(pid)};
        process.parentPID = index == 0 ? 1 : 100 + (index - 1) / 4;
        process.uid = 1000;
        process.name = "worker-" + std::to_string(index % 97) + "-" + std::to_string(pid);
        process.appName = index % 3 == 0 ? "Editor" : process.name;
        process.executablePath = "/opt/apps/bin/" + process.name;
        process.cpuPercent = 50 + 50 * std::sin(index * 0.37 + round * 0.9);
        process.memoryBytes = static_cast<std::uint64_t>(4e6 + 1e5 * ((index * 31 + round) % 997));
        process.powerMilliwatts = 10.0 * (index % 50);
        process.diskReadBytesPerSec = 1000.0 * ((index + round) % 13);
        process.diskWriteBytesPerSec = 0;
        process.intervalSeconds = 5;
        process.isOwnedByCurrentUser = index % 5 != 0;
        snapshot.processes.push_back(std::move(process));
    }
    snapshot.processesSampledAt = Date(ScreenModel::fixedNow.secondsSince1970 + round);
    return snapshot;
}

void BM_ProcessTableUpdate(benchmark::State& state) {
    const bool tree = state.range(0) == 1;
    const bool paint = state.range(1) == 1;
    ScreenModel screen;
    ProcessList list(screen.model());
    list.treeBox()->setChecked(tree);
    list.resize(1100, 900);
    list.show();
    QImage target(list.size(), QImage::Format_ARGB32_Premultiplied);
    // Two snapshots prepared ahead, so the loop measures the table, not the fixture.
    const SystemSnapshot snapshots[] = {snapshotAt(0), snapshotAt(1)};
    QApplication::processEvents();
    int round = 0;
    for (auto _ : state) {
        inject(screen.model().live()).setSnapshot(snapshots[round++ % 2]);
        // The queued rebuild runs on this turn of the event loop.
        QApplication::processEvents();
        if (paint) {
            list.render(&target);
            benchmark::DoNotOptimize(target.constBits());
        }
    }
    state.SetLabel(std::string(tree ? "tree" : "flat") + (paint ? ", repainted" : ""));
}
BENCHMARK(BM_ProcessTableUpdate)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

} // namespace
