/*
 * Filters the application's events to learn where the pointer is, then queues one update that
 * finds the widget there and sets or takes back the hand cursor on that widget's window. Nothing
 * happens until start installs the filter. The cursor is set on the window rather than on the
 * control, so the watcher remembers which window has it. PointerOnHover shares the hover count,
 * which stops the hand from being taken back while a custom widget holds it.
 */
#include "OrvaneApp/Design/PointerCursor.hpp"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QTextEdit>
#include <QWheelEvent>
#include <stdexcept>

namespace orvane::design {

namespace {

// The widget hit plus five ancestors; a control further up is not found.
constexpr int widgetsExamined = 6;

bool isControl(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractSlider*>(widget) != nullptr ||
           qobject_cast<const QTabBar*>(widget) != nullptr;
}

// A sheet is a dialog shown as a window of its own over the window it belongs to.
bool hasSheet(const QWidget* window) {
    // Only direct child dialogs count, and of those only visible ones that are windows; a dialog
    // embedded in the window's layout does not.
    const auto dialogs = window->findChildren<QDialog*>(Qt::FindDirectChildrenOnly);
    for (const QDialog* dialog : dialogs) {
        if (dialog->isWindow() && dialog->isVisible()) {
            return true;
        }
    }
    return false;
}

bool isModifier(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_Meta || key == Qt::Key_CapsLock;
}

} // namespace

PointerCursor::PointerCursor(QObject* application) : QObject(application) {
    setObjectName(QStringLiteral("orvane.pointerCursor"));
}

// The watcher is looked up by type among the application's children, not kept in a static, so it
// goes away with its application. It throws when there is no application or only a non-widget one.
PointerCursor& PointerCursor::shared() {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (application == nullptr) {
        throw std::logic_error("The pointer watcher needs a QApplication.");
    }
    if (auto* found =
            application->findChild<PointerCursor*>(QString(), Qt::FindDirectChildrenOnly)) {
        return *found;
    }
    return *new PointerCursor(application);
}

void PointerCursor::start() {
    if (watching_) {
        return;
    }
    watching_ = true;
    qApp->installEventFilter(this);
    // Windows report pointer movements only with tracking on; windows made later get it when
    // they are first shown.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        window->setMouseTracking(true);
    }
}

void PointerCursor::removeViewHover() {
    if (viewHovers_ > 0) {
        --viewHovers_;
    }
}

// Walks up from the hit widget until one of them settles the answer; labels without selectable
// text settle nothing and pass the question to their parent.
bool PointerCursor::isClickable(const QWidget* hit) {
    const QWidget* widget = hit;
    for (int examined = 0; widget != nullptr && examined < widgetsExamined; ++examined) {
        // This test must stay ahead of isControl: a scroll bar is also a QAbstractSlider and would
        // otherwise count as a control.
        if (qobject_cast<const QTextEdit*>(widget) != nullptr ||
            qobject_cast<const QPlainTextEdit*>(widget) != nullptr ||
            qobject_cast<const QScrollBar*>(widget) != nullptr) {
            return false;
        }
        const auto* field = qobject_cast<const QLineEdit*>(widget);
        const auto* label = qobject_cast<const QLabel*>(widget);
        if (field != nullptr || label != nullptr) {
            if (field != nullptr && !field->isReadOnly()) {
                return false;
            }
            // A field that gets this far is read-only, and its text can still be selected. Such
            // text keeps its own cursor unless its direct parent is a control, as with the field
            // inside a combo box.
            const bool selectable = field != nullptr || (label->textInteractionFlags() &
                                                         Qt::TextSelectableByMouse) != 0;
            if (selectable && !isControl(widget->parentWidget())) {
                return false;
            }
        } else if (isControl(widget)) {
            // The nearest control decides: a disabled one gives false even inside an enabled one.
            return widget->isEnabled();
        }
        widget = widget->parentWidget();
    }
    return false;
}

bool PointerCursor::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // Kept in screen coordinates, which is what widgetAt takes in update.
        pointer_ = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        pointerKnown_ = true;
        scheduleUpdate();
        break;
    case QEvent::Wheel:
        pointer_ = static_cast<QWheelEvent*>(event)->globalPosition().toPoint();
        pointerKnown_ = true;
        scheduleUpdate();
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (isModifier(static_cast<QKeyEvent*>(event)->key())) {
            scheduleUpdate();
        }
        break;
    case QEvent::WindowBlocked:
        // A sheet came over a window: its input stops reaching us, so look again now.
        scheduleUpdate();
        break;
    case QEvent::Show:
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->isWindow()) {
            widget->setMouseTracking(true);
        }
        break;
    default:
        break;
    }
    // The watcher only observes; returning false lets each event go on to its receiver.
    return false;
}

// Many events in one turn of the event loop lead to a single update, which runs after they are
// delivered. The flag is cleared at the start of update, so a later event can queue the next one.
void PointerCursor::scheduleUpdate() {
    if (updateScheduled_) {
        return;
    }
    updateScheduled_ = true;
    QMetaObject::invokeMethod(this, &PointerCursor::update, Qt::QueuedConnection);
}

void PointerCursor::update() {
    updateScheduled_ = false;
    // Until a first mouse or wheel event has been seen, the position is asked of the system.
    const QPoint position = pointerKnown_ ? pointer_ : QCursor::pos();
    QWidget* hit = QApplication::widgetAt(position);
    QWidget* window = hit != nullptr ? hit->window() : nullptr;
    if (window != nullptr && !hasSheet(window) && isClickable(hit)) {
        // Going straight from a control in one window to one in another: the first window gives
        // the hand up before the second gets it.
        if (handWindow_ != nullptr && handWindow_ != window) {
            takeBackHand();
        }
        window->setCursor(Qt::PointingHandCursor);
        handWindow_ = window;
        showing_ = true;
        return;
    }
    if (showing_) {
        showing_ = false;
        if (viewHovers_ == 0) {
            takeBackHand();
        }
    }
}

void PointerCursor::takeBackHand() {
    // A window that has since been given another cursor keeps it; handWindow_ is null if the
    // window was destroyed.
    if (handWindow_ != nullptr && handWindow_->cursor().shape() == Qt::PointingHandCursor) {
        handWindow_->unsetCursor();
    }
    handWindow_ = nullptr;
}

} // namespace orvane::design
