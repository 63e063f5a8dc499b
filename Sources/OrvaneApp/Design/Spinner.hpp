#pragma once
// The design system's indeterminate progress: eight spokes in secondary ink, the one reached
// darkest and the others fading behind it, turning while the spinner is shown.

#include <QBasicTimer>
#include <QColor>
#include <QPointF>
#include <QWidget>

class QPainter;

namespace orvane::design {

class Spinner : public QWidget {
    Q_OBJECT

public:
    explicit Spinner(double diameter = 16, QWidget* parent = nullptr);

    // The spokes around `centre` for the turn `step` (any whole number).
    static void paint(QPainter& painter, QPointF centre, double diameter, int step,
                      const QColor& ink);
    // The step the spinner advances by every `interval`.
    static constexpr int interval = 80;

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    double diameter_;
    int step_ = 0;
    QBasicTimer timer_;
};

} // namespace orvane::design
