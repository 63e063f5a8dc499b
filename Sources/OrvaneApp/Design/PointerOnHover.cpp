/*
 * Follows one widget's enter, leave, hide and enabled events and turns them into balanced pushes
 * and pops of the application's override cursor. All changes go through setInside, which also
 * keeps the shared watcher's count in step.
 */
#include "OrvaneApp/Design/PointerOnHover.hpp"

#include "OrvaneApp/Design/PointerCursor.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace orvane::design {

PointerOnHover::PointerOnHover(QWidget& widget) : QObject(&widget), widget_(widget) {
    setObjectName(QStringLiteral("orvane.pointerOnHover"));
    widget.installEventFilter(this);
}

PointerOnHover& PointerOnHover::attach(QWidget& widget) {
    if (auto* existing = widget.findChild<PointerOnHover*>(QString(), Qt::FindDirectChildrenOnly)) {
        return *existing;
    }
    return *new PointerOnHover(widget);
}

PointerOnHover::~PointerOnHover() {
    // Covers a widget destroyed under the pointer. The gate to the widget may be half gone by now,
    // since it deletes this object as its child, so setInside must not touch widget_.
    setInside(false);
}

void PointerOnHover::setInside(bool inside) {
    // Repeated calls stop here; a Leave followed by a Hide would otherwise pop a cursor that
    // someone else pushed.
    if (inside == inside_) {
        return;
    }
    inside_ = inside;
    if (QCoreApplication::instance() == nullptr) {
        return; // the application, and its cursor stack, are already gone
    }
    PointerCursor& watcher = PointerCursor::shared();
    if (inside) {
        watcher.addViewHover();
        QGuiApplication::setOverrideCursor(Qt::PointingHandCursor);
    } else {
        watcher.removeViewHover();
        QGuiApplication::restoreOverrideCursor();
    }
}

bool PointerOnHover::eventFilter(QObject* watched, QEvent* event) {
    if (watched != &widget_) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Enter:
        setInside(widget_.isEnabled());
        break;
    case QEvent::Leave:
    case QEvent::Hide:
        setInside(false);
        break;
    case QEvent::EnabledChange:
        // Becoming enabled waits for the pointer to come in again.
        if (!widget_.isEnabled()) {
            setInside(false);
        }
        break;
    default:
        break;
    }
    return false;
}

} // namespace orvane::design
