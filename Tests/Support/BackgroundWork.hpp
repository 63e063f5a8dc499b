#pragma once
// Waits for the desktop application's background work in tests: the thread pool's tasks
// finish, then the results they posted to the GUI thread are applied, until neither is left.

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThreadPool>

namespace orvane::testing {

// Counts the calls delivered to the application object while it lives: background tasks post
// their results there.
class DeliveredCalls : public QObject {
public:
    DeliveredCalls() {
        if (auto* application = QCoreApplication::instance()) {
            application->installEventFilter(this);
        }
    }
    ~DeliveredCalls() override {
        if (auto* application = QCoreApplication::instance()) {
            application->removeEventFilter(this);
        }
    }
    DeliveredCalls(const DeliveredCalls&) = delete;
    DeliveredCalls& operator=(const DeliveredCalls&) = delete;

    int count() const { return count_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == QCoreApplication::instance() && event->type() == QEvent::MetaCall) {
            ++count_;
        }
        return false;
    }

private:
    int count_ = 0;
};

inline void finishBackgroundWork(QThreadPool* pool = QThreadPool::globalInstance()) {
    // Applying a result may start more work, which may even be done before the pool is asked
    // whether it is idle, its result still queued: the rounds end only when one applied
    // nothing and left the pool idle.
    const DeliveredCalls delivered;
    for (int round = 0; round < 64; ++round) {
        pool->waitForDone();
        const int before = delivered.count();
        QCoreApplication::sendPostedEvents();
        if (pool->activeThreadCount() == 0 && delivered.count() == before) {
            return;
        }
    }
}

} // namespace orvane::testing
