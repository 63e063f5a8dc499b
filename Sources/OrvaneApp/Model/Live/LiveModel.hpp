#pragma once

#include "OrvaneApp/Model/Live/LiveSeries.hpp"
#include "OrvaneApp/Model/Shell/Observed.hpp"
#include "OrvaneCore/Records/SystemAlert.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace orvane {

class AlertStore;
class AppClock;
class Notifier;
struct AppSettings;
struct ChargeControlState;

// The live area of the application model: the engine's latest snapshot, the rolling series
// of seven live figures drawn from it, and the alerts that still apply to the computer. Owned
// by `AppModel`, whose live tasks hand it each snapshot and alert; lives on the GUI thread.
// Screens read the fields and call the operations; only the area writes the fields, and
// `LiveStateInjection` for tests and renders.
//
// The seven series notify on every assignment (a series has no equality), the snapshot and
// the alert list only when they change.
class LiveModel : public QObject {
    Q_OBJECT
    friend class LiveStateInjection;

    ORVANE_OBSERVED_READONLY(SystemSnapshot, snapshot, Snapshot, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::vector<SystemAlert>, activeAlerts, ActiveAlerts, CompareEqual)
    ORVANE_OBSERVED_READONLY(LiveSeries, cpuLive, CpuLive, AlwaysNotify)
    ORVANE_OBSERVED_READONLY(LiveSeries, memLive, MemLive, AlwaysNotify)
    ORVANE_OBSERVED_READONLY(LiveSeries, rxLive, RxLive, AlwaysNotify)
    ORVANE_OBSERVED_READONLY(LiveSeries, txLive, TxLive, AlwaysNotify)
    ORVANE_OBSERVED_READONLY(LiveSeries, powerLive, PowerLive, AlwaysNotify)
    ORVANE_OBSERVED_READONLY(LiveSeries, gpuLive, GpuLive, AlwaysNotify)
    ORVANE_OBSERVED_READONLY(LiveSeries, tempLive, TempLive, AlwaysNotify)

public:
    // How far back the alert list looks, in seconds, and how many stored alerts it reads.
    static constexpr double alertListSpan = 86400;
    static constexpr std::int64_t alertListLimit = 100;

    // `settings` and `chargeState` answer the shell's current values (the alert switches and
    // low-disk threshold, the charge service's state); `notifier` may be null, and then
    // nothing is posted. `clock` must outlive the area.
    LiveModel(std::shared_ptr<AlertStore> alertStore, std::shared_ptr<Notifier> notifier,
              AppClock& clock, std::function<const AppSettings&()> settings,
              std::function<const ChargeControlState&()> chargeState);
    ~LiveModel() override;

    // --- Snapshots ---
    // One snapshot from the engine: stores it, and unless it is the engine's first pass
    // (nothing to compare with, so no rates) appends its figures to the series and emits
    // `snapshotArrived`. The power, GPU and temperature series skip a figure not measured.
    void ingest(const SystemSnapshot& snapshot);

    // --- Alerts ---
    // Recomputes `activeAlerts`: the undismissed alerts of the last day among the newest
    // `alertListLimit` in the store, newest first, the newest of each group only, and of
    // those the ones still relevant now. A store that cannot be read gives an empty list.
    void refreshAlerts();
    // Whether `alert` still applies at `now` to the computer as the latest snapshot shows it.
    bool stillRelevant(const SystemAlert& alert, Date now) const;
    // Dismisses `alert` and every other undismissed alert of its group among the newest
    // `alertListLimit`, then refreshes the list; store failures are skipped one by one.
    void dismiss(const SystemAlert& alert);
    // One alert from the engine's stream: refreshes the list, then posts the alert when it is
    // still relevant and notifications are on.
    void alertArrived(const SystemAlert& alert);
    // The active alerts of the Activity section (processor, memory, power and heat), in
    // order. Computed on every call; follow activeAlertsDidChange.
    std::vector<SystemAlert> activityAlerts() const;

Q_SIGNALS:
    // A snapshot with rates is in the field and the series. Followers that act on each
    // snapshot run in the order they were connected, before `ingest` returns.
    void snapshotArrived(const SystemSnapshot& snapshot);

private:
    // Posts `alert` through the notifier when its kind's setting allows.
    void notify(const SystemAlert& alert);

    std::shared_ptr<AlertStore> alertStore_;
    std::shared_ptr<Notifier> notifier_;
    AppClock& clock_;
    std::function<const AppSettings&()> settings_;
    std::function<const ChargeControlState&()> chargeState_;
};

} // namespace orvane
