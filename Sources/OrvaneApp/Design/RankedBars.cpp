/*
 * Draws a column of rows, each with a label, an optional sublabel, a display text and a bar whose
 * length follows the row's value. The `RankedBars` constructor derives one scale from all the
 * values, then creates one widget per row, clickable only if `onSelect` is set. At each paint a
 * row widget asks its owner for `barWidth` at the current width and hands the result to the shared
 * `paintRow`. The scale is thus fixed at construction, while the bars follow every resize.
 */
#include "OrvaneApp/Design/RankedBars.hpp"

#include "OrvaneApp/Design/Math/BarGeometry.hpp"
#include "OrvaneApp/Design/SymbolCatalog.hpp"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <cmath>

namespace orvane::design {
namespace {

constexpr double lineGap = 3;
constexpr double barHeight = 5;
constexpr double minimumSpacer = 8;
constexpr double chevronSize = 10;
constexpr double highlightPaddingX = 10;
constexpr double highlightPaddingY = 7;

// Paints one row (its text line and bar) into `area`.
void paintRow(QPainter& painter, const QWidget& widget, const RankedBars::Row& row, double barWidth,
              const DynamicColour& colour, bool selectable, const QRectF& area) {
    const QFont labelFont = uiFont(12);
    const QFont sublabelFont = uiFont(10);
    const QFont displayFont = uiFont(12, QFont::Medium);
    const QFontMetricsF labelMetrics(labelFont);
    const QFontMetricsF sublabelMetrics(sublabelFont);
    const QFontMetricsF displayMetrics(displayFont);
    // All three fonts are drawn on the label font's baseline, so texts of different sizes line up.
    const double baseline = area.top() + labelMetrics.ascent();
    // `right` is the free edge, which moves left as each piece takes its room. In a selectable row
    // 200 wide the chevron takes 10 + 6 and leaves 184; a display text 40 wide then starts at 144
    // and moves the edge to 136; a sublabel 30 wide reserves 36, so the label may use 100.
    double right = area.right();
    if (selectable) {
        const QRectF chevron(right - chevronSize,
                             area.top() + (labelMetrics.height() - chevronSize) / 2, chevronSize,
                             chevronSize);
        SymbolCatalog::paint(painter, chevron, u"chevron.right",
                             Theme::inkTertiary.resolve(widget));
        right -= chevronSize + 6;
    }
    const double displayWidth = displayMetrics.horizontalAdvance(row.display);
    painter.setFont(displayFont);
    painter.setPen(Theme::ink.resolve(widget));
    painter.drawText(QPointF(right - displayWidth, baseline), row.display);
    right -= displayWidth + minimumSpacer;

    const double sublabelWidth =
        row.sublabel ? sublabelMetrics.horizontalAdvance(*row.sublabel) + 6 : 0;
    // Only the label gives way when space is short: the display text and the sublabel keep their
    // full width. The bound of 0 covers rows too narrow even for those two.
    const double labelRoom = std::max(0.0, right - area.left() - sublabelWidth);
    const QString label = labelMetrics.elidedText(row.label, Qt::ElideMiddle, labelRoom);
    // The pen is still the ink colour set for the display text, so the label must be drawn before
    // the sublabel changes it.
    painter.setFont(labelFont);
    painter.drawText(QPointF(area.left(), baseline), label);
    if (row.sublabel) {
        painter.setFont(sublabelFont);
        painter.setPen(Theme::inkTertiary.resolve(widget));
        painter.drawText(QPointF(area.left() + labelMetrics.horizontalAdvance(label) + 6, baseline),
                         *row.sublabel);
    }

    const QRectF track(area.left(), area.top() + labelMetrics.height() + lineGap, area.width(),
                       barHeight);
    QPainterPath trackShape;
    trackShape.addRoundedRect(track, barHeight / 2, barHeight / 2);
    painter.fillPath(trackShape, Theme::well.resolve(widget));
    // Square on the leading side, rounded by 4 on the trailing side.
    const QRectF bar(track.left(), track.top(), barWidth, barHeight);
    QPainterPath barShape;
    // Half the width caps the radius of short bars: a bar 6 wide gets 3.
    const double radius = std::min(4.0, barWidth / 2);
    barShape.addRoundedRect(bar, radius, radius);
    // Covers the leading half, corners included: at a width of 40 it squares off the left 20 and
    // leaves the trailing corners round.
    barShape.addRect(QRectF(bar.left(), bar.top(), bar.width() / 2, bar.height()));
    // The two shapes overlap: both must count as inside.
    barShape.setFillRule(Qt::WindingFill);
    painter.fillPath(barShape.simplified(), colour.resolve(widget));
}

// Adds up the parts that `paintRow` stacks, so the two must change together. Rounding up keeps the
// bar from being cut off: a font height of 14.2 gives 22.2, hence 23.
double rowHeight() {
    return std::ceil(QFontMetricsF(uiFont(12)).height() + lineGap + barHeight);
}

class PlainRow : public QWidget {
public:
    PlainRow(const RankedBars& owner, const RankedBars::Row& row, std::size_t index,
             DynamicColour colour, QWidget* parent)
        : QWidget(parent), owner_(owner), row_(row), index_(index), colour_(colour) {
        setAccessibleName(row.label + QStringLiteral(": ") + row.display);
        setFixedHeight(static_cast<int>(rowHeight()));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintRow(painter, *this, row_, owner_.barWidth(index_, width()), colour_, false,
                 QRectF(rect()));
    }

private:
    const RankedBars& owner_;
    RankedBars::Row row_;
    std::size_t index_;
    DynamicColour colour_;
};

// A selectable row: its highlight reaches 10 points beyond the row's content on both sides.
class SelectableRow : public QAbstractButton {
public:
    SelectableRow(const RankedBars& owner, const RankedBars::Row& row, std::size_t index,
                  DynamicColour colour, QWidget* parent)
        : QAbstractButton(parent), owner_(owner), row_(row), index_(index), colour_(colour) {
        setAccessibleName(row.label + QStringLiteral(": ") + row.display);
        setToolTip(QStringLiteral("Show what is in ") + row.label);
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the button when the pointer enters or leaves, which is needed because
        // `paintEvent` reads the hover state.
        setAttribute(Qt::WA_Hover);
        setFixedHeight(static_cast<int>(rowHeight() + 2 * highlightPaddingY));
    }

    // The highlight's opacity of the accent colour: 14 % pressed, 7 % hovered, else none.
    double highlightOpacity() const {
        if (isDown()) {
            return 0.14;
        }
        return underMouse() ? 0.07 : 0;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (const double opacity = highlightOpacity(); opacity > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(Theme::signal.resolve(*this), opacity));
            painter.drawRoundedRect(QRectF(rect()), 10, 10);
        }
        // The bar is measured against this inner area, not the whole widget: at a width of 220 the
        // content is 200 wide.
        const QRectF content = QRectF(rect()).adjusted(highlightPaddingX, highlightPaddingY,
                                                       -highlightPaddingX, -highlightPaddingY);
        paintRow(painter, *this, row_, owner_.barWidth(index_, content.width()), colour_, true,
                 content);
    }

private:
    const RankedBars& owner_;
    RankedBars::Row row_;
    std::size_t index_;
    DynamicColour colour_;
};

} // namespace

RankedBars::RankedBars(std::vector<Row> rows, DynamicColour colour, std::optional<double> maxValue,
                       std::function<void(const QString&)> onSelect, QWidget* parent)
    : QWidget(parent), rows_(std::move(rows)) {
    std::vector<double> values;
    for (const Row& row : rows_) {
        values.push_back(row.value);
    }
    scale_ = BarGeometry::rankedScale(values, maxValue);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The highlight's own padding separates selectable rows.
    column->setSpacing(onSelect ? 2 : 7);
    for (std::size_t index = 0; index < rows_.size(); ++index) {
        QWidget* widget = nullptr;
        if (onSelect) {
            auto* button = new SelectableRow(*this, rows_[index], index, colour, this);
            // The callback and the id are copied into the connection, so a click does not depend
            // on the constructor's arguments.
            connect(button, &QAbstractButton::clicked, this,
                    [onSelect, id = rows_[index].id] { onSelect(id); });
            widget = button;
        } else {
            widget = new PlainRow(*this, rows_[index], index, colour, this);
        }
        column->addWidget(widget);
        rowWidgets_.push_back(widget);
    }
}

// `index` must be below the number of rows, as the access is unchecked.
double RankedBars::barWidth(std::size_t index, double width) const {
    return BarGeometry::rankedWidth(rows_[index].value, scale_, width);
}

} // namespace orvane::design
