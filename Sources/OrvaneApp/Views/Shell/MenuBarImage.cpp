/*
 * Measures and draws the tray image as a run of columns, each a symbol box beside a right-aligned
 * text box. width and image take the same style, columns and metrics, so the picture has the width
 * that fitting compared with the room. A leading glyph comes first when hot is set or there are no
 * cells. Column widths come from the widest text of the cells, not the text on show, so a changing
 * figure leaves the width alone. A change to the spacing in width has to be made in image too.
 */
#include "OrvaneApp/Views/Shell/MenuBarImage.hpp"

#include "OrvaneApp/Design/SymbolCatalog.hpp"
#include "OrvaneApp/Design/Theme.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orvane::MenuBarImage {

namespace {

// The widths of one column in points; textWidth already includes the gap between symbol and text.
struct ColumnMetrics {
    double symbolWidth = 0;
    double textWidth = 0;
};

QFont styleFont(const TrayStyle& style) {
    return design::uiFont(style.fontPoints, style.semibold ? QFont::DemiBold : QFont::Medium);
}

// Battery has a size of its own, so in a mixed column the larger symbol sets the box and the
// smaller one is centred in it.
double symbolPoints(const TrayCell& cell, const TrayStyle& style) {
    return cell.id == "battery" ? style.batteryPoints : style.symbolPoints;
}

// The symbols are square icons, so a symbol of p points is p points wide.
ColumnMetrics metrics(const std::vector<TrayCell>& column, const TrayStyle& style) {
    ColumnMetrics measured;
    const QFontMetricsF fontMetrics(styleFont(style));
    double widestText = 0;
    for (const auto& cell : column) {
        measured.symbolWidth = std::max(measured.symbolWidth, std::ceil(symbolPoints(cell, style)));
        widestText =
            std::max(widestText,
                     std::ceil(fontMetrics.horizontalAdvance(QString::fromStdString(cell.widest))));
    }
    measured.textWidth = style.gap + widestText;
    return measured;
}

void drawSymbol(QPainter& painter, const std::string& symbol, double points, const QRectF& rect) {
    const QRectF box(rect.center().x() - points / 2, rect.center().y() - points / 2, points,
                     points);
    design::SymbolCatalog::paint(painter, box, QString::fromStdString(symbol), Qt::black);
}

} // namespace

double brandWidth() {
    return std::ceil(TrayText::leadingGlyphPoints);
}

double width(std::span<const TrayCell> cells, bool hot) {
    const TrayStyle style = menuBarStyle(cells.size());
    const auto columns = menuBarColumns(cells);
    // Hot or empty gives brandWidth, anything else 0. The hot glyph has no width of its own: image
    // gives it the same leading box.
    double total = cells.empty() || hot ? brandWidth() : 0;
    if (total > 0 && !columns.empty()) {
        total += style.columnGap;
    }
    for (std::size_t index = 0; index < columns.size(); ++index) {
        const ColumnMetrics measured = metrics(columns[index], style);
        total += measured.symbolWidth + measured.textWidth;
        // Gaps stand between columns only: three columns have two, plus the one after a leading
        // glyph.
        if (index + 1 < columns.size()) {
            total += style.columnGap;
        }
    }
    return total;
}

std::optional<double> room() {
    return std::nullopt;
}

std::vector<TrayCell> fitting(const std::vector<TrayCell>& cells, std::optional<double> room,
                              bool hot) {
    // Each prefix is measured with the style for its own cell count, which is how image would draw
    // it.
    return fittingCells(cells, room,
                        [hot](std::span<const TrayCell> prefix) { return width(prefix, hot); });
}

QImage image(std::span<const TrayCell> cells, bool hot, double scale) {
    scale = std::max(scale, 2.0);
    const TrayStyle style = menuBarStyle(cells.size());
    const double imageWidth = width(cells, hot);
    const double height = TrayText::imageHeight;
    QImage picture(static_cast<int>(std::ceil(imageWidth * scale)),
                   static_cast<int>(std::ceil(height * scale)),
                   QImage::Format_ARGB32_Premultiplied);
    // A zero size or a failed allocation gives a null image, which a painter cannot draw on.
    if (picture.isNull()) {
        return {};
    }
    // Set before the painter starts, so that drawing is in points: at scale 2, a width of 50
    // points covers 100 pixels.
    picture.setDevicePixelRatio(scale);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    double x = 0;
    const QRectF leading(0, 0, brandWidth(), height);
    if (hot) {
        drawSymbol(painter, TrayText::hotSymbol, TrayText::leadingGlyphPoints, leading);
        x = brandWidth();
    } else if (cells.empty()) {
        drawSymbol(painter, TrayText::brandSymbol, TrayText::leadingGlyphPoints, leading);
        x = brandWidth();
    }

    const QFont font = styleFont(style);
    const QFontMetricsF fontMetrics(font);
    painter.setFont(font);
    painter.setPen(Qt::black);
    for (const auto& column : menuBarColumns(cells)) {
        const ColumnMetrics measured = metrics(column, style);
        // x is 0 only while nothing has been drawn, so the first column gets a gap just when a
        // glyph precedes it.
        const double left = x > 0 ? x + style.columnGap : x;
        const double columnWidth = measured.symbolWidth + measured.textWidth;
        for (std::size_t row = 0; row < column.size(); ++row) {
            const TrayCell& cell = column[row];
            // Rows from the top: one cell takes the full height, two share it.
            const QRectF rect = column.size() == 1 ? QRectF(left, 0, columnWidth, height)
                                                   : QRectF(left, row * TrayText::rowHeight,
                                                            columnWidth, TrayText::rowHeight);
            drawSymbol(painter, cell.symbol, symbolPoints(cell, style),
                       QRectF(rect.left(), rect.top(), measured.symbolWidth, rect.height()));
            const QString text = QString::fromStdString(cell.text);
            const double textWidth = std::ceil(fontMetrics.horizontalAdvance(text));
            // What remains is the column's widest measured text, since textWidth was that plus the
            // gap.
            const double space = columnWidth - measured.symbolWidth - style.gap;
            // The cap height centred on the row.
            const double baseline = rect.center().y() + fontMetrics.capHeight() / 2;
            if (textWidth <= space) {
                painter.drawText(QPointF(rect.right() - textWidth, baseline), text);
            } else {
                // Squeezed to the space, never clipped, so the image keeps its width.
                painter.save();
                // The origin moves to the left end of the space and only x is scaled: 40 points of
                // text in a space of 30 are drawn at 0.75 of their width and at full height.
                painter.translate(rect.right() - space, baseline);
                painter.scale(space / textWidth, 1);
                painter.drawText(QPointF(0, 0), text);
                painter.restore();
            }
        }
        x = left + columnWidth;
    }
    return picture;
}

} // namespace orvane::MenuBarImage
