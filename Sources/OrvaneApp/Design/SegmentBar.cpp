/*
 * Shows a set of values as one stacked bar with a legend below. `SegmentBar` owns the segments;
 * the inner `Bar` holds only a reference to it and asks for the widths at each paint, so the bar
 * follows its current size. Painting and `toolTipAt` walk the same widths with the same gap, which
 * keeps each tooltip over its own coloured part. The legend entries hold their own copies of the
 * segments.
 */
#include "OrvaneApp/Design/SegmentBar.hpp"

#include "OrvaneApp/Design/FlowLayout.hpp"
#include "OrvaneApp/Design/Math/BarGeometry.hpp"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>
#include <cmath>

namespace orvane::design {
namespace {

constexpr double segmentGap = 2;
constexpr double segmentRadius = 2;
constexpr int barToLegend = 8;

// Keeps the order, so a width computed from these values belongs to the segment with the same
// index.
std::vector<double> valuesOf(const std::vector<SegmentBar::Segment>& segments) {
    std::vector<double> values;
    values.reserve(segments.size());
    for (const auto& segment : segments) {
        values.push_back(segment.value);
    }
    return values;
}

// A legend entry: an 8-point swatch, the label in the secondary ink and the detail in ink,
// painted with the tokens of the current appearance.
class LegendEntry : public QWidget {
public:
    LegendEntry(const SegmentBar::Segment& segment, QWidget* parent)
        : QWidget(parent), segment_(segment) {
        // One element for assistive technologies: the label and its detail together.
        setAccessibleName(segment.label + QStringLiteral(", ") + segment.detail);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    QSize sizeHint() const override {
        const QFontMetricsF metrics(uiFont(11));
        // Swatch, two gaps and both texts: 8 + 10 + 40.2 + 30.5 = 88.7 is rounded up to 89.
        // `paintEvent` places the parts by the same sums.
        return QSizeF(std::ceil(swatch + 2 * spacing + metrics.horizontalAdvance(segment_.label) +
                                metrics.horizontalAdvance(segment_.detail)),
                      std::ceil(metrics.height()))
            .toSize();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(segment_.colour.resolve(*this));
        painter.drawRoundedRect(QRectF(0, (height() - swatch) / 2, swatch, swatch), 2, 2);
        const QFont font = uiFont(11);
        const QFontMetricsF metrics(font);
        painter.setFont(font);
        double x = swatch + spacing;
        painter.setPen(Theme::inkSecondary.resolve(*this));
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         segment_.label);
        x += metrics.horizontalAdvance(segment_.label) + spacing;
        painter.setPen(Theme::ink.resolve(*this));
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter,
                         segment_.detail);
    }

private:
    static constexpr double swatch = 8;
    static constexpr double spacing = 5;
    SegmentBar::Segment segment_;
};

} // namespace

class SegmentBar::Bar : public QWidget {
public:
    // Runs while the owner's members are still being initialised, so it may only store the
    // reference: `segmentWidths` reads `bar_`, which is not set until this constructor has
    // returned. The owner becomes the parent later, in its constructor body.
    Bar(const SegmentBar& owner, double height) : QWidget(nullptr), owner_(owner) {
        setFixedHeight(static_cast<int>(std::ceil(height)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        // The clip rounds the two ends of the whole bar, since the segments themselves have only a
        // small radius.
        painter.setClipPath(clip);
        painter.setPen(Qt::NoPen);
        double x = 0;
        const auto widths = owner_.segmentWidths();
        for (std::size_t index = 0; index < widths.size(); ++index) {
            painter.setBrush(owner_.segments()[index].colour.resolve(*this));
            painter.drawRoundedRect(QRectF(x, 0, widths[index], height()), segmentRadius,
                                    segmentRadius);
            x += widths[index] + segmentGap;
        }
    }

    bool event(QEvent* event) override {
        // The text depends on the pointer's position, so it is looked up for each event. Over a
        // gap it is empty, and a tooltip still on screen is hidden.
        if (event->type() == QEvent::ToolTip) {
            const auto* help = static_cast<QHelpEvent*>(event);
            const QString text = owner_.toolTipAt(help->pos());
            text.isEmpty() ? QToolTip::hideText()
                           : QToolTip::showText(help->globalPos(), text, this);
            return true;
        }
        return QWidget::event(event);
    }

private:
    const SegmentBar& owner_;
};

SegmentBar::SegmentBar(std::vector<Segment> segments, double height, QWidget* parent)
    : QWidget(parent), segments_(std::move(segments)), bar_(new Bar(*this, height)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(barToLegend);
    bar_->setParent(this);
    column->addWidget(bar_);
    auto* legend = new QWidget(this);
    auto* flow = new FlowLayout(12, 4, legend);
    for (const Segment& segment : segments_) {
        auto* entry = new LegendEntry(segment, legend);
        flow->addWidget(entry);
        // This list is only for access: the entry is owned by its parent, `legend`.
        legendEntries_.push_back(entry);
    }
    column->addWidget(legend);
}

QWidget* SegmentBar::bar() const {
    return bar_;
}

std::vector<double> SegmentBar::segmentWidths() const {
    const auto values = valuesOf(segments_);
    return BarGeometry::segmentWidths(values, bar_->width());
}

// Only the horizontal position counts, and each range excludes its right end. With widths of 60
// and 30 the segments cover 0 to 60 and 62 to 92: a point at 59 gives the first, 61 lies in the
// gap and gives an empty string, and 62 gives the second. A segment of width 0 never matches.
QString SegmentBar::toolTipAt(QPointF point) const {
    double x = 0;
    const auto widths = segmentWidths();
    for (std::size_t index = 0; index < widths.size(); ++index) {
        if (point.x() >= x && point.x() < x + widths[index]) {
            return segments_[index].label + QStringLiteral(": ") + segments_[index].detail;
        }
        x += widths[index] + segmentGap;
    }
    return {};
}

} // namespace orvane::design
