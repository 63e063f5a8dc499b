#include "OrvaneApp/Design/BusyLabel.hpp"

#include "OrvaneApp/Design/Spinner.hpp"
#include "OrvaneApp/Design/Theme.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QTimerEvent>
#include <cmath>

namespace orvane::design {
namespace {

constexpr double spinnerSize = 14;
constexpr double spacing = 6;
constexpr int spokes = 8;

QFont textFont() {
    return uiFont(12.5, QFont::Medium);
}

} // namespace

BusyLabel::BusyLabel(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setAccessibleName(text_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BusyLabel::sizeHint() const {
    const QFontMetricsF metrics(textFont());
    return QSizeF(std::ceil(spinnerSize + spacing + metrics.horizontalAdvance(text_)),
                  std::ceil(std::max(spinnerSize, metrics.height())))
        .toSize();
}

void BusyLabel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    spinner_.start(Spinner::interval, this);
}

void BusyLabel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    spinner_.stop();
}

void BusyLabel::timerEvent(QTimerEvent* event) {
    if (event->timerId() == spinner_.timerId()) {
        step_ = (step_ + 1) % spokes;
        update();
        return;
    }
    QWidget::timerEvent(event);
}

void BusyLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    Spinner::paint(painter, QPointF(spinnerSize / 2, height() / 2.0), spinnerSize, step_,
                   Theme::inkSecondary.resolve(*this));
    painter.setFont(textFont());
    painter.setPen(Theme::signal.resolve(*this));
    painter.drawText(QRectF(spinnerSize + spacing, 0, width(), height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text_);
}

} // namespace orvane::design
