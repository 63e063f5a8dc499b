/*
 * Turns many requests into one later call of a stored callback.
 */
#include "OrvaneApp/Views/RefreshScheduler.hpp"

namespace orvane {

RefreshScheduler::RefreshScheduler(std::function<void()> rebuild, QObject* parent)
    : QObject(parent), rebuild_(std::move(rebuild)) {}

void RefreshScheduler::schedule() {
    if (pending_) {
        return;
    }
    pending_ = true;
    QMetaObject::invokeMethod(this, &RefreshScheduler::run, Qt::QueuedConnection);
}

void RefreshScheduler::run() {
    // Cleared before the callback, so that a change signalled during the rebuild queues another
    // run instead of being lost.
    pending_ = false;
    rebuild_();
}

} // namespace orvane
