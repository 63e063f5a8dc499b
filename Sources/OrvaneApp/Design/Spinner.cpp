/*
 * Draws a ring of fading spokes and turns it with a timer that runs between the show and hide
 * events, so a hidden spinner causes no repaints; the drawing itself is static and can be used
 * with another painter.
 */
#include "OrvaneApp/Design/Spinner.hpp"

#include "OrvaneApp/Design/Theme.hpp"

#include <QPainter>
#include <QTimerEvent>
#include <cmath>

namespace orvane::design {

namespace {

constexpr int spokes = 8;

} // namespace

Spinner::Spinner(double diameter, QWidget* parent) : QWidget(parent), diameter_(diameter) {
    const int side = static_cast<int>(std::ceil(diameter));
    setFixedSize(side, side);
    setAccessibleName(QString());
}

void Spinner::paint(QPainter& painter, QPointF centre, double diameter, int step,
                    const QColor& ink) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (int spoke = 0; spoke < spokes; ++spoke) {
        // How many steps ago the turn reached this spoke, 0 to 7. The second modulo is needed
        // because C++ keeps the sign: step 2 and spoke 5 give -3, then 5, so opacity 0.5. The
        // oldest spoke still has 0.3.
        const int age = ((step - spoke) % spokes + spokes) % spokes;
        painter.setPen(
            QPen(withOpacity(ink, 1.0 - age * 0.1), diameter / 8.75, Qt::SolidLine, Qt::RoundCap));
        // Spoke 0 points up and the rest follow clockwise, since y grows downwards.
        const double angle = spoke * 2 * M_PI / spokes;
        const QPointF direction(std::sin(angle), -std::cos(angle));
        painter.drawLine(centre + direction * diameter * 0.22,
                         centre + direction * diameter * 0.45);
    }
    painter.restore();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QPointF(width() / 2.0, height() / 2.0), diameter_, step_,
          Theme::inkSecondary.resolve(*this));
}

void Spinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    timer_.start(interval, this);
}

void Spinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_.stop();
}

void Spinner::timerEvent(QTimerEvent* event) {
    if (event->timerId() == timer_.timerId()) {
        step_ = (step_ + 1) % spokes;
        update();
        return;
    }
    QWidget::timerEvent(event);
}

} // namespace orvane::design
