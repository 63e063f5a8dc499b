/*
 * Paints the application's icon with a soft shadow and the wordmark to its right. The size hint
 * and the painting share one font and one spacing, so the text fits the width that was asked for.
 * The icon is looked up at each paint.
 */
#include "OrvaneApp/Design/BrandMark.hpp"

#include "OrvaneApp/Design/Theme.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QIcon>
#include <QPainter>
#include <cmath>

namespace orvane::design {
namespace {

constexpr double spacing = 10;
const QString wordmark = QStringLiteral("Kestrin");

QFont wordmarkFont() {
    QFont font = uiFont(17, QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    return font;
}

} // namespace

BrandMark::BrandMark(double size, QWidget* parent) : QWidget(parent), size_(size) {
    setAccessibleName(wordmark);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize BrandMark::sizeHint() const {
    const QFontMetricsF metrics(wordmarkFont());
    // With an icon of 30, the wordmark starts at 30 + 10 = 40, and its advance is added to that
    // before rounding up.
    return QSizeF(std::ceil(size_ + spacing + metrics.horizontalAdvance(wordmark)),
                  std::ceil(std::max(size_ + 2 + 4, metrics.height())))
        .toSize();
}

void BrandMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF icon(0, (height() - size_) / 2, size_, size_);
    // The application without an icon shows an empty image of the same size.
    const QIcon appIcon = QApplication::windowIcon();
    if (!appIcon.isNull()) {
        // A soft accent shadow under the icon, 2 points down.
        painter.setPen(Qt::NoPen);
        // Four nested shapes of 0.0625 opacity each overlap, so the shadow fades outwards: one
        // layer at the rim, four in the middle, together about 0.23. The corner radius grows with
        // the ring, which keeps the outlines parallel.
        for (int ring = 4; ring >= 1; --ring) {
            painter.setBrush(withOpacity(Theme::signal.resolve(*this), 0.25 / 4));
            painter.drawRoundedRect(icon.translated(0, 2).adjusted(-ring, -ring, ring, ring),
                                    size_ * 0.22 + ring, size_ * 0.22 + ring);
        }
        // The aligned rectangle covers every pixel touched: a top of 3.5 with size 30 paints from
        // 3 to 34.
        appIcon.paint(&painter, icon.toAlignedRect());
    }
    // The text keeps its place when there is no icon.
    painter.setFont(wordmarkFont());
    painter.setPen(Theme::ink.resolve(*this));
    painter.drawText(QRectF(size_ + spacing, 0, width(), height()),
                     Qt::AlignLeft | Qt::AlignVCenter, wordmark);
}

} // namespace orvane::design
