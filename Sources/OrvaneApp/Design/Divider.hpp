#pragma once
// A one-pixel line in the hairline colour between parts of a card or a strip: horizontal
// across the width it is offered, or vertical down the height.

#include <QWidget>

namespace orvane::design {

class Divider : public QWidget {
    Q_OBJECT

public:
    explicit Divider(Qt::Orientation orientation, QWidget* parent = nullptr);

    Qt::Orientation orientation() const { return orientation_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation orientation_;
};

} // namespace orvane::design
