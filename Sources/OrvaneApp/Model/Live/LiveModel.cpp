/*
 * Takes in each engine snapshot and turns it into live history. The snapshot is stored first; when
 * it carries rates, its figures go to the end of the rolling series, and `snapshotArrived` then
 * tells the followers. That signal comes last, so a follower finds the field and the series
 * already up to date.
 */
#include "OrvaneApp/Model/Live/LiveModel.hpp"

#include <utility>

namespace orvane {

namespace {

// The memory share of a snapshot in percent; 0 without a total.
double memoryPercent(const MemorySnapshot& memory) {
    if (memory.totalBytes == 0) {
        return 0;
    }
    // The casts come before the division, as whole numbers would give 0: 8 GiB of 32 is 0.25 * 100
    // = 25.
    return static_cast<double>(memory.usedBytes) / static_cast<double>(memory.totalBytes) * 100;
}

} // namespace

LiveModel::LiveModel(std::shared_ptr<AlertStore> alertStore, std::shared_ptr<Notifier> notifier,
                     AppClock& clock, std::function<const AppSettings&()> settings,
                     std::function<const ChargeControlState&()> chargeState)
    : alertStore_(std::move(alertStore)), notifier_(std::move(notifier)), clock_(clock),
      settings_(std::move(settings)), chargeState_(std::move(chargeState)) {
    snapshot_ = SystemSnapshot::empty();
}

LiveModel::~LiveModel() = default;

void LiveModel::ingest(const SystemSnapshot& snapshot) {
    setSnapshot(snapshot);
    // The engine's first pass has nothing to compare with: no rates, nothing to append.
    if (!(snapshot.cpu.intervalSeconds > 0)) {
        // The negated test also ends here for a NaN interval, which `<= 0` would let through.
        return;
    }
    mutateCpuLive([&](LiveSeries& series) { series.append(snapshot.cpu.totalPercent); });
    mutateMemLive([&](LiveSeries& series) { series.append(memoryPercent(snapshot.memory)); });
    mutateRxLive([&](LiveSeries& series) { series.append(snapshot.network.rxBytesPerSec); });
    mutateTxLive([&](LiveSeries& series) { series.append(snapshot.network.txBytesPerSec); });
    // A skipped figure leaves no gap, so equal positions in two series need not come from the same
    // snapshot.
    if (const auto watts = snapshot.thermal.systemPowerWatts.value) {
        mutatePowerLive([&](LiveSeries& series) { series.append(*watts); });
    }
    if (const auto percent = snapshot.gpu.utilizationPercent.value) {
        mutateGpuLive([&](LiveSeries& series) { series.append(*percent); });
    }
    if (const auto celsius = snapshot.thermal.cpuTemperature.value) {
        mutateTempLive([&](LiveSeries& series) { series.append(*celsius); });
    }
    Q_EMIT snapshotArrived(snapshot);
}

} // namespace orvane
