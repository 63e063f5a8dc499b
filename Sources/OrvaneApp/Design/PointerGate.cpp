/*
 * Answers whether a change must wait and, if so, watches the application's events until a mouse
 * button is released anywhere or the pointer leaves the page, then queues the callback. The gate
 * does not store the change itself.
 */
#include "OrvaneApp/Design/PointerGate.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace orvane::design {

PointerGate::PointerGate(QWidget& page, std::function<void()> release)
    : QObject(&page), page_(page), release_(std::move(release)) {}

PointerGate::~PointerGate() {
    stopWaiting();
}

bool PointerGate::mustWait() {
    // Used up by one call: when the callback asks again with the pointer still on the page, it is
    // let through instead of waiting once more.
    if (passing_) {
        passing_ = false;
        return false;
    }
    if (!page_.underMouse()) {
        return false;
    }
    if (!waiting_) {
        waiting_ = true;
        QCoreApplication::instance()->installEventFilter(this);
    }
    return true;
}

bool PointerGate::eventFilter(QObject* watched, QEvent* event) {
    const bool left = watched == &page_ && event->type() == QEvent::Leave;
    if (waiting_ && (left || event->type() == QEvent::MouseButtonRelease)) {
        stopWaiting();
        passing_ = true;
        // The click is delivered first: what it aimed at is still where it was.
        QTimer::singleShot(0, this, [this] { release_(); });
    }
    return QObject::eventFilter(watched, event);
}

void PointerGate::stopWaiting() {
    if (waiting_) {
        waiting_ = false;
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

} // namespace orvane::design
