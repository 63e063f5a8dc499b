/*
 * Draws the label and the thin line over the disk bar. The byte figures are fixed at construction,
 * and the starting point is worked out again at each paint from the current width, so a resize
 * needs no stored geometry to be updated.
 */
#include "OrvaneApp/Views/Home/AfterBracket.hpp"

#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Views/Home/DiskHeroText.hpp"

#include <QPainter>
#include <QPainterPath>

namespace orvane {

using namespace design;

AfterBracket::AfterBracket(std::int64_t total, std::int64_t free, std::int64_t recommended,
                           const QString& label, QWidget* parent)
    : QWidget(parent), total_(total), free_(free), recommended_(recommended), label_(label) {
    setObjectName(QStringLiteral("afterBracket"));
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(label_);
}

double AfterBracket::start() const {
    return bracketStart(width(), total_, free_, recommended_);
}

void AfterBracket::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = Theme::signal.resolve(*this);
    painter.setPen(colour);
    painter.setFont(uiFont(12, QFont::DemiBold));
    const double w = width();
    painter.drawText(QRectF(0, 0, w, 16), Qt::AlignRight | Qt::AlignTop, label_);

    const double x = start();
    QPainterPath path;
    // The 0.75 inset is half the 1.5 pen, which keeps the side strokes inside the widget. The path
    // is left open at the bottom, where the bar follows.
    path.moveTo(x + 0.75, height);
    path.lineTo(x + 0.75, 19);
    path.lineTo(w - 0.75, 19);
    path.lineTo(w - 0.75, height);
    painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
}

} // namespace orvane
