#pragma once
// The application-wide watcher that turns the pointer into the pointing hand over enabled
// standard controls (buttons, pop-ups, sliders, tabs). After each pointer movement, button
// release, wheel turn or modifier change it looks at the widget under the pointer; custom
// clickable widgets carry a `PointerOnHover` instead, and while any of them holds the hand
// (`viewHovers` above 0) the watcher does not take it back.
//
// There is one per application, owned by the application object and found again through it.
// Invariants: `viewHovers` never goes below 0; `showing` is true exactly while the watcher has
// set the hand on a window.

#include <QObject>
#include <QPoint>
#include <QPointer>

class QWidget;

namespace orvane::design {

class PointerCursor : public QObject {
    Q_OBJECT

public:
    // The application's watcher, made on first use. Requires a QApplication.
    static PointerCursor& shared();

    // Starts watching; every call after the first returns at once.
    void start();
    bool watching() const { return watching_; }

    bool showing() const { return showing_; }
    int viewHovers() const { return viewHovers_; }
    void addViewHover() { ++viewHovers_; }
    void removeViewHover();

    // Whether the widget hit under the pointer, or one of its five nearest ancestors, is an
    // enabled control (see the definition).
    static bool isClickable(const QWidget* hit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PointerCursor(QObject* application);
    void scheduleUpdate();
    void update();
    void takeBackHand();

    bool watching_ = false;
    bool showing_ = false;
    bool updateScheduled_ = false;
    int viewHovers_ = 0;
    QPoint pointer_;
    bool pointerKnown_ = false;
    QPointer<QWidget> handWindow_;
};

} // namespace orvane::design
