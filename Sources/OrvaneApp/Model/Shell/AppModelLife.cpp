#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/Assistant/EngineHandOff.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/AppModelServices.hpp"
#include "OrvaneCore/Application/OpenFileLimit.hpp"
#include "OrvaneMetrics/Capability/FullDiskAccess.hpp"
#include "OrvaneMetrics/Policies/AudioActivity.hpp"

#include <QMetaObject>
#include <QThreadPool>
#include <exception>
#include <stop_token>
#include <utility>

namespace orvane {

void AppModel::start() {
    OpenFileLimit::raise(openFileLimit);
    policies_->recoverFromPreviousRun();
    // The sampling hold has nothing to hold here: Linux does not slow a background process's
    // timers down, and a logind idle inhibitor would keep the machine from the idle sleep that
    // this hold must allow.
    samplingActivity.reset();
    setFullDiskAccessGranted(FullDiskAccess::isGranted(services_.home));
    // Warms the reading of the processes that play sound, which the policy engine's
    // protection consults.
    QThreadPool::globalInstance()->start([] { AudioActivity::shared().refreshNow(); });
    setFullDiskAccessPrompt(!fullDiskAccessGranted_ && !settings_.askPerFolder &&
                            settings_.onboardingCompleted);

    startSnapshotTask();
    startAlertTask();
    startSlowFactsTask();

    applyEngineConfiguration();
    live_->refreshAlerts();
    startStorage();
    assistant_->start();
}

TaskHandle AppModel::addTask() {
    TaskHandle task;
    mutateTasks([&task](std::vector<TaskHandle>& tasks) { tasks.push_back(task); });
    return task;
}

// The engine makes its callers wait while a pass runs, so the stream is read on a thread of
// its own; each snapshot comes to the GUI thread, where it is dropped once the task is
// cancelled (or with the model). The protection facts are gathered on that thread too, with
// each snapshot: they ask the X server and /proc, which the GUI thread must not wait for.
void AppModel::startSnapshotTask() {
    const TaskHandle task = addTask();
    liveTaskThreads_.start("orvane.snapshot", [this, task, engine = services_.engine,
                                               gatherProtection = services_.protection] {
        if (task.isCancelled()) {
            return;
        }
        engine->start();
        Stream<SystemSnapshot> stream = engine->snapshots();
        const std::stop_callback cancelStream(task.token(), [&stream] { stream.cancel(); });
        while (auto snapshot = stream.next()) {
            QMetaObject::invokeMethod(
                this,
                [this, task, snapshot = std::move(*snapshot), protection = gatherProtection()] {
                    if (!task.isCancelled()) {
                        policies_->followProtection(protection);
                        live_->ingest(snapshot);
                    }
                },
                Qt::QueuedConnection);
        }
    });
}

void AppModel::startAlertTask() {
    const TaskHandle task = addTask();
    liveTaskThreads_.start("orvane.alerts", [this, task, engine = services_.engine] {
        if (task.isCancelled()) {
            return;
        }
        Stream<SystemAlert> stream = engine->alerts();
        const std::stop_callback cancelStream(task.token(), [&stream] { stream.cancel(); });
        while (auto alert = stream.next()) {
            QMetaObject::invokeMethod(
                this,
                [this, task, alert = std::move(*alert)] {
                    if (!task.isCancelled()) {
                        live_->alertArrived(alert);
                    }
                },
                Qt::QueuedConnection);
        }
    });
}

// The first refresh comes right after start returns; each next one a period after the
// previous one finished.
void AppModel::startSlowFactsTask() {
    const TaskHandle task = addTask();
    clock_.schedule(std::chrono::milliseconds(0), this, [this, task] { slowFactsRound(task); });
}

void AppModel::slowFactsRound(const TaskHandle& task) {
    if (task.isCancelled()) {
        return;
    }
    refreshSlowFacts([this, task] {
        if (!task.isCancelled()) {
            clock_.schedule(slowFactsPeriod, this, [this, task] { slowFactsRound(task); });
        }
    });
}

// One follower in a fixed order: the limits act on this snapshot's processes before the
// housekeeping pass, and the policies the engine holds after both are shown.
void AppModel::followSnapshot(const SystemSnapshot& snapshot) {
    policies_->enforceCPULimits(snapshot);
    housekeeping(snapshot);
    policies_->followEngine();
}

void AppModel::windowVisible(bool visible) {
    setWindowIsVisible(visible);
    engineHandOff_->setForeground(visible);
}

void AppModel::shutdown(std::chrono::milliseconds wait) {
    for (const TaskHandle& task : tasks_) {
        task.cancel();
    }
    policies_->shutDown();
    // The stop waits for the task threads first, so that none of them starts the engine again
    // after it; the engine's stop then writes the history of the running interval.
    engineStopper_.start("orvane.stop", [this, engine = services_.engine] {
        liveTaskThreads_.waitUntilFinished();
        engine->stop();
    });
    engineStopper_.waitUntilFinished(std::chrono::steady_clock::now() + wait);
    services_.db->checkpoint();
}

} // namespace orvane
