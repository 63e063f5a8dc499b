#pragma once
// The application model that screen renders are drawn from: the real model over the real
// stores and engines in a private temporary data folder (nothing started, nothing sampled),
// a clock that stands still at a fixed date, and fixture values that look like a working
// machine. A render builds one, sets the fields its state needs, and builds its screen on
// `model()`; the fixture values below are the starting point and the helpers change them.

#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneCore/Records/CapabilityReport.hpp"
#include "OrvaneMetrics/Alerts/Detectors.hpp"
#include "OrvaneMetrics/Policies/ActivePolicy.hpp"

#include <QTemporaryDir>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace orvane::screens {

// A clock whose "now" never moves and whose scheduled calls never run, so that a render
// shows exactly the state it was given.
class FrozenAppClock final : public AppClock {
public:
    explicit FrozenAppClock(Date now) : now_(now) {}
    Date now() const override { return now_; }
    ScheduledCall schedule(std::chrono::milliseconds, QObject*, std::function<void()>) override {
        return ScheduledCall(std::make_shared<ScheduledCall::State>());
    }

private:
    Date now_;
};

class ScreenModel {
public:
    // The fixed "now" of every render: 2026-03-14 09:26:40 UTC.
    static constexpr Date fixedNow{1'773'480'400.0};

    // The model with every fixture value below set: a sampled snapshot, filled live series,
    // a capability report of a laptop with a battery, no alerts and no process policies.
    ScreenModel();
    ~ScreenModel();
    ScreenModel(const ScreenModel&) = delete;
    ScreenModel& operator=(const ScreenModel&) = delete;

    AppModel& model() { return *model_; }

    // --- Fixture values -------------------------------------------------------------------
    // A laptop at work on battery: 23 % processor, 11.2 of 16 GB memory, a 512 GB start-up
    // volume with 148 GB free, 1.2 MB/s down, 58 °C, 14.2 W drawn from the battery at 87.6 %,
    // the processes of `sampleProcesses` and their applications.
    static SystemSnapshot sampleSnapshot();
    // 120 values of a gently moving figure between `low` and `high`, the same on every run.
    static LiveSeries sampleSeries(double low, double high, std::size_t phase);
    // A laptop with a battery.
    static CapabilityReport sampleCapabilities(bool hasBattery = true);
    // One alert of `kind`, `severity` and `title`, created a minute before `fixedNow`.
    static SystemAlert alert(const std::string& kind, AlertSeverity severity,
                             const std::string& title);
    // The detectors' alerts of the sample machine: its disk low on space, the editor's
    // helper busy above a core, the browser's memory growing.
    static std::vector<SystemAlert> sampleAlerts();
    // A detector's history: `value` of each minute (0 the oldest) once a minute over
    // `minutes`, ending `endMinutesAgo` before `fixedNow`.
    static Detectors::History minuteHistory(double minutes, double endMinutesAgo,
                                            const std::function<double(double)>& value);
    // The process of `snapshot` with the largest processor share; the snapshot has processes.
    static const ProcessSample& busiestProcess(const SystemSnapshot& snapshot);

    // --- Helpers --------------------------------------------------------------------------
    // Changes the snapshot in place (`change` gets a copy of the current one).
    void changeSnapshot(const std::function<void(SystemSnapshot&)>& change);
    // The battery and its readings of the snapshot gone, and a report of a machine without one.
    void withoutBattery();

    // A process policy on the editor's process (a background throttle), for the states that
    // show one.
    static ActivePolicy samplePolicy();

private:
    QTemporaryDir folder_;
    FrozenAppClock clock_{fixedNow};
    std::unique_ptr<AppModel> model_;
};

// The root widget of a render built on a screen model: it owns the model and lays its one
// child (the screen) over its whole area; the screen goes before the model.
class ScreenModelHost : public QWidget {
public:
    explicit ScreenModelHost(std::unique_ptr<ScreenModel> model);
    ~ScreenModelHost() override;

    ScreenModel& screenModel() { return *model_; }
    AppModel& model() { return model_->model(); }
    // Shows `screen` as the host's content (the host takes it).
    void setScreen(QWidget* screen);
    // Hands the content back to the caller, without a parent.
    QWidget* takeScreen();

private:
    std::unique_ptr<ScreenModel> model_;
};

} // namespace orvane::screens
