/*
 * Draws a small capsule with a symbol and a label, both in the colour that `look` assigns to the
 * risk level. `sizeHint` and `paintEvent` rely on the same insets, spacing, symbol size and font,
 * so a change to the layout in one must be matched in the other. The level is set at construction
 * and decides the text, the size and the accessible name.
 */
#include "OrvaneApp/Design/RiskBadge.hpp"

#include "OrvaneApp/Design/SymbolCatalog.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace orvane::design {
namespace {

constexpr double insetX = 7;
constexpr double insetY = 2;
constexpr double spacing = 4;
constexpr double symbolSize = 9;

QFont labelFont() {
    return uiFont(10, QFont::DemiBold);
}

QString labelText(RiskLevel risk) {
    // A string view need not end in a null character, so its length is passed along.
    const std::string_view text = label(risk);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

RiskBadge::RiskBadge(RiskLevel risk, QWidget* parent) : QWidget(parent), risk_(risk) {
    setAccessibleName(QStringLiteral("Risk: ") + labelText(risk));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

RiskBadge::Look RiskBadge::look(RiskLevel risk) {
    switch (risk) {
    case RiskLevel::safe:
        return {"checkmark", Theme::good};
    case RiskLevel::low:
        return {"arrow.down", Theme::info};
    case RiskLevel::medium:
        return {"eye", Theme::warn};
    case RiskLevel::high:
        return {"exclamationmark", Theme::bad};
    case RiskLevel::protected_:
        return {"lock.fill", Theme::bad};
    }
    // Reached only by a value outside the listed levels, which then looks like the protected one.
    return {"lock.fill", Theme::bad};
}

QSize RiskBadge::sizeHint() const {
    const QFontMetricsF metrics(labelFont());
    // With a text 30.4 wide, 9 + 4 + 30.4 = 43.4 is rounded up to 44, and the two insets make 58.
    return QSizeF(std::ceil(symbolSize + spacing + metrics.horizontalAdvance(labelText(risk_))) +
                      2 * insetX,
                  std::ceil(metrics.height()) + 2 * insetY)
        .toSize();
}

void RiskBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    const Look style = look(risk_);
    const QColor colour = style.colour.resolve(*this);
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, bounds.height() / 2, bounds.height() / 2);
    painter.fillPath(capsule, withOpacity(colour, 0.14));
    const QRectF symbol(insetX, (bounds.height() - symbolSize) / 2, symbolSize, symbolSize);
    SymbolCatalog::paint(painter, symbol, QString::fromUtf8(style.symbol), colour);
    painter.setFont(labelFont());
    painter.setPen(colour);
    painter.drawText(QRectF(symbol.right() + spacing, 0, bounds.width(), bounds.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, labelText(risk_));
}

} // namespace orvane::design
