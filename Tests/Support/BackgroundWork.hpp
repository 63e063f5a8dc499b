#pragma once
// Waits for the desktop application's background work in tests: the thread pool's tasks
// finish, then the results they posted to the GUI thread are applied, until neither is left.

#include <QCoreApplication>
#include <QThreadPool>

namespace orvane::testing {

inline void finishBackgroundWork(QThreadPool* pool = QThreadPool::globalInstance()) {
    // Applying a result may start more work; the rounds end when applying started none.
    for (int round = 0; round < 64; ++round) {
        pool->waitForDone();
        QCoreApplication::sendPostedEvents();
        if (pool->activeThreadCount() == 0) {
            return;
        }
    }
}

} // namespace orvane::testing
