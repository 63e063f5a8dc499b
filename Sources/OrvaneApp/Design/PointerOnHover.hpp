#pragma once
// Makes a custom clickable widget show the pointing hand while the pointer is over it and it
// is enabled. The hand is pushed on Qt's cursor stack on entering and popped on leaving, on
// being disabled, on being hidden and on being destroyed, so every push has exactly one pop;
// the shared `PointerCursor` counts the regions holding the hand.

#include <QObject>

class QWidget;

namespace orvane::design {

class PointerOnHover : public QObject {
    Q_OBJECT

public:
    // Attaches to `widget` (owned by it); attaching twice returns the first.
    static PointerOnHover& attach(QWidget& widget);
    ~PointerOnHover() override;

    // True while this widget holds the hand.
    bool inside() const { return inside_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PointerOnHover(QWidget& widget);
    void setInside(bool inside);

    QWidget& widget_;
    bool inside_ = false;
};

} // namespace orvane::design
