/*
 * Lays a spinner child at the left edge and paints the text itself, to the right of it. The
 * spinner's column is a fixed width, shared by the size hint and the painting.
 */
#include "OrvaneApp/Design/BusyLabel.hpp"

#include "OrvaneApp/Design/Spinner.hpp"
#include "OrvaneApp/Design/Theme.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace orvane::design {
namespace {

constexpr double spinnerSize = 14;
constexpr double spacing = 6;

QFont textFont() {
    return uiFont(12.5, QFont::Medium);
}

} // namespace

BusyLabel::BusyLabel(QString text, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), spinner_(new Spinner(spinnerSize, this)) {
    setAccessibleName(text_);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BusyLabel::sizeHint() const {
    const QFontMetricsF metrics(textFont());
    // Rounded up so that the last letter is not cut; the taller of spinner and text sets the
    // height.
    return QSizeF(std::ceil(spinnerSize + spacing + metrics.horizontalAdvance(text_)),
                  std::ceil(std::max(spinnerSize, metrics.height())))
        .toSize();
}

void BusyLabel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // No layout manages the spinner, so each resize has to centre it again.
    spinner_->move(0, (height() - spinner_->height()) / 2);
}

void BusyLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(textFont());
    painter.setPen(Theme::signal.resolve(*this));
    painter.drawText(QRectF(spinnerSize + spacing, 0, width(), height()),
                     Qt::AlignLeft | Qt::AlignVCenter, text_);
}

} // namespace orvane::design
