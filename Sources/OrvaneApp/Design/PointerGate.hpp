#pragma once
// Holds back a change that would move a page's content while the pointer is over the page: a
// notice that arrives late would push down what the pointer is on, and the click meant for it
// would land on the notice. The change goes ahead once the pointer has left the page or the
// click under way has ended.
//
// Invariant: while waiting, the gate filters the application's events; it stops when it
// releases or is destroyed.

#include <QObject>
#include <functional>

class QWidget;

namespace orvane::design {

class PointerGate : public QObject {
public:
    // `release` runs on a later turn of the event loop, once a held change may go ahead.
    PointerGate(QWidget& page, std::function<void()> release);
    ~PointerGate() override;

    // Whether a change that moves the page's content must wait now; when it must, `release`
    // follows later (once, however often this was asked).
    bool mustWait();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void stopWaiting();

    QWidget& page_;
    std::function<void()> release_;
    bool waiting_ = false;
    // Set on release: the held change goes ahead even if the pointer is still on the page.
    bool passing_ = false;
};

} // namespace orvane::design
