#include "OrvaneApp/Views/Shell/TrayIconImage.hpp"

#include "OrvaneApp/Design/SymbolCatalog.hpp"
#include "OrvaneApp/Design/Theme.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>
#include <algorithm>
#include <cmath>

namespace orvane::TrayIconImage {

namespace {

QFont figureFont(int pixels) {
    return design::uiFont(pixels, QFont::Bold);
}

// Room left and right of the figure, so that it does not touch its neighbours on the panel.
constexpr double figureMargin = 1;

} // namespace

int figurePixels(const QString& figure, int side) {
    // Digits a little taller than two thirds of the square; a wide figure gets less.
    const int tallest = static_cast<int>(std::floor(side * 0.8));
    for (int pixels = tallest; pixels >= smallestFigurePixels; --pixels) {
        const double width = QFontMetricsF(figureFont(pixels)).horizontalAdvance(figure);
        if (width <= side - 2 * figureMargin) {
            return pixels;
        }
    }
    return 0;
}

Mark mark(std::span<const TrayCell> cells, bool hot, int side) {
    const auto figure = trayFigure(cells, hot);
    return figure && figurePixels(QString::fromStdString(*figure), side) > 0 ? Mark::figure
                                                                            : Mark::glyph;
}

QImage image(std::span<const TrayCell> cells, bool hot, const QColor& colour, int side,
             double scale) {
    QImage picture(static_cast<int>(std::round(side * scale)),
                   static_cast<int>(std::round(side * scale)), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull()) {
        return {};
    }
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    if (mark(cells, hot, side) == Mark::figure) {
        const QString figure = QString::fromStdString(*trayFigure(cells, hot));
        const QFont font = figureFont(figurePixels(figure, side));
        const QFontMetricsF metrics(font);
        const double width = metrics.horizontalAdvance(figure);
        // The digits' height centred on the square.
        const QPointF baseline((side - width) / 2, (side + metrics.capHeight()) / 2);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(baseline, figure);
        return picture;
    }

    const double dotRadius = side * 0.17;
    const QPointF dotCentre(side - dotRadius - 0.5, side - dotRadius - 0.5);
    const QString glyph = QString::fromLatin1(hot ? TrayText::hotSymbol : TrayText::brandSymbol);
    design::SymbolCatalog::paint(painter, QRectF(0, 0, side - dotRadius, side - dotRadius), glyph,
                                 colour);
    // A clear ring keeps the dot apart from the glyph.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(dotCentre, dotRadius + 1.5, dotRadius + 1.5);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(colour);
    painter.drawEllipse(dotCentre, dotRadius, dotRadius);
    return picture;
}

QIcon icon(std::span<const TrayCell> cells, bool hot, const QColor& colour) {
    QIcon made;
    for (const double scale : {1.0, 2.0}) {
        for (const int side : sides) {
            // The tray takes pixel sizes: a pixmap of plain pixels at each size it may ask.
            QImage picture = image(cells, hot, colour, side, scale);
            picture.setDevicePixelRatio(1);
            made.addPixmap(QPixmap::fromImage(picture));
        }
    }
    return made;
}

} // namespace orvane::TrayIconImage
