/*
 * Draws named series as lines over one time axis, with a legend, axes and a hover read-out, or a
 * notice when no series has points. The constructor works out once, from the data and options, the
 * runs, both domains and a hover tolerance per series. The legend, chart and plot rectangles are
 * recomputed on demand from the widget's width, so painting and pointer handling share the same
 * geometry. A paint rebuilds the cached pixmap of grid and lines if it was marked invalid, copies
 * it, then draws the legend and overlay from the hover time. A pointer move changes only that time
 * and leaves the pixmap valid.
 */
#include "OrvaneApp/Design/TimeSeriesChart.hpp"

#include "OrvaneApp/Design/ChartEmptyNotice.hpp"
#include "OrvaneApp/Design/Math/AxisTicks.hpp"
#include "OrvaneApp/Design/Math/FlowArrangement.hpp"
#include "OrvaneApp/Design/Math/NearestSample.hpp"
#include "OrvaneApp/Design/Math/Saturating.hpp"
#include "OrvaneApp/Text/TimeText.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace orvane::design {
namespace {

constexpr double legendSpacing = 12;
constexpr double legendLineSpacing = 4;
constexpr double legendToChart = 6;
constexpr double swatchWidth = 10;
constexpr double entrySpacing = 5;
constexpr double plotTop = 6;
// Taken from the bottom of the chart's height, as plotTop is from its top: a height of 160 leaves
// a plot 160 - 6 - 16 = 138 high.
constexpr double timeLabelsHeight = 16;
constexpr double valueLabelGap = 6;
constexpr double plotRightInset = 4;
constexpr double lineWidth = 2;
// Symbol sizes are areas in square points, as the marks give them.
const double runPointDiameter = std::sqrt(20.0);
// The root of 48 is about 6.9. paintPlotLayer also widens its clip by this much.
const double hoverMarkerDiameter = std::sqrt(48.0);
constexpr double tooltipPaddingX = 7;
constexpr double tooltipPaddingY = 4;
constexpr double tooltipLineSpacing = 2;
constexpr double tooltipGap = 2;
constexpr int valueTickCount = 4;
constexpr int timeTickCount = 5;

QFont legendNameFont() {
    return uiFont(11);
}
QFont legendValueFont() {
    return uiFont(11, QFont::Medium);
}
QFont axisFont() {
    return uiFont(10);
}
QFont tooltipDateFont() {
    return uiFont(10);
}
QFont tooltipValueFont() {
    return uiFont(12, QFont::DemiBold);
}

// The step is in seconds and picks the coarsest text that still tells neighbouring ticks apart:
// 86400 or more shows the date, 3600 shows hours and minutes, and 30 needs the seconds too.
QString timeLabel(double time, double step) {
    const QString pattern = step >= 86400 ? QStringLiteral("MMM d")
                            : step < 60   ? QStringLiteral("h:mm:ss")
                                          : QStringLiteral("h:mm");
    return QString::fromStdString(TimeText::inPattern(Date(time), pattern));
}

} // namespace

// One legend item as laid out. The size covers the swatch, the name and, while a sample is
// hovered, the value.
struct TimeSeriesChart::LegendEntry {
    QString name;
    QString value;
    QSizeF size;
};

TimeSeriesChart::TimeSeriesChart(std::vector<ChartSeries> series, Options options, QWidget* parent)
    : QWidget(parent), series_(std::move(series)), options_(std::move(options)) {
    // Calling an empty std::function throws, so the default goes in before anything is formatted.
    if (!options_.format) {
        options_.format = &TimeSeriesChart::defaultFormat;
    }
    const auto points = seriesPoints();
    // all_of holds for an empty range, so a chart given no series at all counts as empty too.
    empty_ = std::all_of(series_.begin(), series_.end(),
                         [](const ChartSeries& one) { return one.points.empty(); });
    runs_ = seriesRuns(points, options_.maxGap);
    yDomain_ = options_.yDomain ? *options_.yDomain : autoDomain(points, options_.showBand);
    // Must be set before the loop below, which passes it to hoverTolerance.
    xDomain_ = options_.xDomain ? *options_.xDomain : dataXDomain(points, Date::now());
    // The tolerances depend only on the data, so a hover does not sort the spacings again.
    for (const SeriesPoints one : points) {
        // Pushed in the order of series_, because hoveredSample uses one index for both vectors.
        tolerances_.push_back(hoverTolerance(one, options_.maxGap, xDomain_));
    }

    QStringList names;
    for (const ChartSeries& one : series_) {
        names.append(one.name);
    }
    setAccessibleName(names.join(QStringLiteral(", ")) + QStringLiteral(" over time"));
    // Without tracking, Qt sends move events only while a button is held, and the hover would not
    // follow the pointer.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (empty_) {
        emptyNotice_ = makeChartEmptyNotice(this);
        // The default height of 160 gives a notice at least 96 high.
        emptyNotice_->setMinimumHeight(static_cast<int>(std::ceil(0.6 * options_.height)));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    }
}

QString TimeSeriesChart::defaultFormat(double value) {
    if (!std::isfinite(value)) {
        return QString::fromUtf8(missingFigure);
    }
    return QString::asprintf("%.0f", value);
}

QString TimeSeriesChart::runId(const QString& name, std::size_t index) {
    return name + QLatin1Char('#') + QString::number(index);
}

QString TimeSeriesChart::tooltipDateText(double secondsSince1970) {
    const Date moment(secondsSince1970);
    return QString::fromStdString(TimeText::monthDayYear(moment) + ", " +
                                  TimeText::shortTime(moment));
}

QString TimeSeriesChart::formatted(double value) const {
    return options_.format(value) + options_.unit;
}

// An empty series still gets an entry, so positions here match those in series_. The painting code
// relies on that when it looks up a run's series by index.
std::vector<SeriesPoints> TimeSeriesChart::seriesPoints() const {
    std::vector<SeriesPoints> points;
    points.reserve(series_.size());
    for (const ChartSeries& one : series_) {
        points.emplace_back(one.points);
    }
    return points;
}

// Fewer than two series give no entries, and with them no legend height and no legend painting.
// The entries follow the order of series_, which paintLegend uses to find each colour.
std::vector<TimeSeriesChart::LegendEntry> TimeSeriesChart::legendEntries() const {
    std::vector<LegendEntry> entries;
    if (series_.size() < 2) {
        return entries;
    }
    const QFontMetricsF nameMetrics(legendNameFont());
    const QFontMetricsF valueMetrics(legendValueFont());
    for (std::size_t index = 0; index < series_.size(); ++index) {
        LegendEntry entry{series_[index].name, legendValueText(index), {}};
        // A name 40 wide gives 10 + 5 + 40 = 55, and a hovered value 30 wide makes it 55 + 5 + 30
        // = 90. paintLegend steps through the same parts, so a change here must be made there too.
        double width = swatchWidth + entrySpacing + nameMetrics.horizontalAdvance(entry.name);
        if (!entry.value.isEmpty()) {
            width += entrySpacing + valueMetrics.horizontalAdvance(entry.value);
        }
        // The taller font counts even when there is no value, so an entry keeps its height when a
        // hover adds one.
        entry.size = QSizeF(width, std::max(nameMetrics.height(), valueMetrics.height()));
        entries.push_back(entry);
    }
    return entries;
}

// Takes the width as an argument because heightForWidth asks about widths the widget does not have
// yet. The spacings must match those in paintLegend, or the rows would not fit the space kept for
// them.
double TimeSeriesChart::legendHeight(double width) const {
    const auto entries = legendEntries();
    if (entries.empty()) {
        return 0;
    }
    std::vector<QSizeF> sizes;
    for (const LegendEntry& entry : entries) {
        sizes.push_back(entry.size);
    }
    return FlowArrangement::arrange(sizes, width, legendSpacing, legendLineSpacing).size.height() +
           legendToChart;
}

// The legend takes its height first and the chart follows with the full height from the options,
// so a legend that wraps pushes the chart down and does not shrink it.
QRectF TimeSeriesChart::chartRect() const {
    const double top = legendHeight(width());
    return {0, top, static_cast<double>(width()), options_.height};
}

void TimeSeriesChart::setMinimumValueLabelWidth(double width) {
    if (width == minimumValueLabelWidth_) {
        return;
    }
    // The label width sets the plot's left edge, so the cached layer no longer fits once it
    // changes. The widget's height does not depend on it, so a repaint is enough.
    minimumValueLabelWidth_ = width;
    plotLayerValid_ = false;
    update();
}

// Works in two passes, since the widest label is known only after every chart has been measured.
// Charts needing 18, 31 and 24 all end up with 31. The pointers are dereferenced unchecked and
// must not be null.
void TimeSeriesChart::alignPlots(const std::vector<TimeSeriesChart*>& charts) {
    double widest = 0;
    for (TimeSeriesChart* chart : charts) {
        // valueLabelWidth counts the minimum too, so a width left from an earlier alignment would
        // otherwise keep the labels from getting narrower again.
        chart->minimumValueLabelWidth_ = 0;
        widest = std::max(widest, chart->valueLabelWidth());
    }
    for (TimeSeriesChart* chart : charts) {
        chart->setMinimumValueLabelWidth(widest);
    }
}

double TimeSeriesChart::valueLabelWidth() const {
    const QFontMetricsF metrics(axisFont());
    double widest = minimumValueLabelWidth_;
    // Uses the same ticks and format as paintPlotLayer, so the labels measured are the ones
    // painted.
    for (const double tick : valueTicks(yDomain_, valueTickCount)) {
        widest = std::max(widest, metrics.horizontalAdvance(formatted(tick)));
    }
    return std::ceil(widest);
}

QRectF TimeSeriesChart::plotRect() const {
    if (empty_) {
        return {};
    }
    const QRectF chart = chartRect();
    const double left = valueLabelWidth() + valueLabelGap;
    // With no legend, labels 24 wide, a widget 300 wide and a height of 160, the plot runs from x
    // 30 to 296 and from y 6 to 144. The lower limits keep it at least one unit wide and high, so
    // a very small widget does not turn it inside out.
    return QRectF(QPointF(left, chart.top() + plotTop),
                  QPointF(std::max(left + 1, chart.right() - plotRightInset),
                          std::max(chart.top() + plotTop + 1, chart.bottom() - timeLabelsHeight)));
}

QPointF TimeSeriesChart::position(const QRectF& plot, double time, double value) const {
    const LinearScale x{xDomain_, plot.left(), plot.right()};
    // The bottom comes first because widget coordinates grow downwards while larger values belong
    // higher up.
    const LinearScale y{yDomain_, plot.bottom(), plot.top()};
    return {x.map(time), y.map(value)};
}

QSize TimeSeriesChart::sizeHint() const {
    return {480, heightForWidth(480)};
}

QSize TimeSeriesChart::minimumSizeHint() const {
    return {120, heightForWidth(120)};
}

int TimeSeriesChart::heightForWidth(int width) const {
    if (empty_) {
        // QWidget::heightForWidth returns -1 when the height does not depend on the width, and the
        // notice then gets its minimum height.
        return emptyNotice_->heightForWidth(width) > 0
                   ? std::max(emptyNotice_->heightForWidth(width), emptyNotice_->minimumHeight())
                   : emptyNotice_->minimumHeight();
    }
    // Depends on the width only through the legend, which wraps into more rows when narrow.
    return static_cast<int>(std::ceil(legendHeight(width) + options_.height));
}

void TimeSeriesChart::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (emptyNotice_) {
        // The notice is in no layout here, so it is stretched over the widget by hand.
        emptyNotice_->setGeometry(rect());
    }
    // The pixmap was made for the old size. Qt repaints after a resize by itself, so no update is
    // requested.
    plotLayerValid_ = false;
}

void TimeSeriesChart::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Resolved colours are baked into the pixmap, so it has to be redrawn. The legend and overlay
    // resolve theirs at each paint.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        plotLayerValid_ = false;
        update();
    }
}

void TimeSeriesChart::mouseMoveEvent(QMouseEvent* event) {
    const QRectF plot = plotRect();
    if (plot.isEmpty()) {
        return;
    }
    const QPointF location = event->position();
    // Tests the chart and not the plot: over the axis labels the hover stays, over the legend it
    // is cleared.
    if (!chartRect().contains(location)) {
        setHoverTime(std::nullopt);
        return;
    }
    const LinearScale x{xDomain_, plot.left(), plot.right()};
    setHoverTime(x.invert(location.x()));
}

void TimeSeriesChart::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHoverTime(std::nullopt);
}

void TimeSeriesChart::setHoverTime(std::optional<double> time) {
    // Two absent times compare equal as well, so a repeated leave causes no repaint.
    if (time == hoverTime_) {
        return;
    }
    hoverTime_ = time;
    update();
}

// The result indexes the points of that series. The range check has to come first, as both lookups
// below are unchecked.
std::optional<std::size_t> TimeSeriesChart::hoveredSample(std::size_t series) const {
    if (!hoverTime_ || series >= series_.size()) {
        return std::nullopt;
    }
    return nearestSample(series_[series].points, *hoverTime_, tolerances_[series]);
}

// An empty text also tells legendEntries and paintLegend to leave the value out.
QString TimeSeriesChart::legendValueText(std::size_t series) const {
    const auto sample = hoveredSample(series);
    if (!sample) {
        return {};
    }
    return formatted(series_[series].points[*sample].value);
}

// Gives at most three lines: date, value, then minimum and maximum. tooltipRect and paintOverlay
// index arrays of three by line, so a fourth line needs a fourth entry in each. With several
// series only the date is listed, and the legend carries the values.
QStringList TimeSeriesChart::tooltipLines() const {
    QStringList lines;
    if (!hoverTime_) {
        return lines;
    }
    lines.append(tooltipDateText(*hoverTime_));
    if (series_.size() == 1) {
        if (const auto sample = hoveredSample(0)) {
            const SamplePoint& point = series_[0].points[*sample];
            lines.append(formatted(point.value));
            if (point.count >= 2) {
                lines.append(QStringLiteral("min ") + formatted(point.min) +
                             QStringLiteral("  max ") + formatted(point.max));
            }
        }
    }
    return lines;
}

QRectF TimeSeriesChart::tooltipRect() const {
    const QStringList lines = tooltipLines();
    const QRectF plot = plotRect();
    if (lines.isEmpty() || plot.isEmpty()) {
        return {};
    }
    const QFont fonts[] = {tooltipDateFont(), tooltipValueFont(), tooltipDateFont()};
    double width = 0;
    double height = 0;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QFontMetricsF metrics(fonts[index]);
        width = std::max(width, metrics.horizontalAdvance(lines[index]));
        // The gap counts only between lines: heights of 13 and 15 give 13 + 2 + 15 = 30, and the
        // padding makes it 38.
        height += metrics.height() + (index > 0 ? tooltipLineSpacing : 0);
    }
    const QSizeF size(std::ceil(width) + 2 * tooltipPaddingX,
                      std::ceil(height) + 2 * tooltipPaddingY);
    // Only x is used, so any value would do for the other axis.
    const double ruleX = position(plot, *hoverTime_, yDomain_.lower).x();
    // Centred on the rule, moved sideways only as far as it takes to stay inside the plot.
    const double left = std::clamp(ruleX - size.width() / 2, plot.left(),
                                   std::max(plot.left(), plot.right() - size.width()));
    return {QPointF(left, plot.top() + tooltipGap), size};
}

// Series without a hovered sample or with a non-finite value are skipped, so a marker's position
// in the result is not its series index.
std::vector<QPointF> TimeSeriesChart::hoverMarkers() const {
    std::vector<QPointF> markers;
    const QRectF plot = plotRect();
    for (std::size_t index = 0; index < series_.size(); ++index) {
        if (const auto sample = hoveredSample(index)) {
            const SamplePoint& point = series_[index].points[*sample];
            if (std::isfinite(point.value)) {
                markers.push_back(position(plot, point.time.secondsSince1970, point.value));
            }
        }
    }
    return markers;
}

void TimeSeriesChart::paintEvent(QPaintEvent*) {
    if (empty_) {
        return;
    }
    if (!plotLayerValid_) {
        paintPlotLayer();
    }
    QPainter painter(this);
    painter.drawPixmap(0, 0, plotLayer_);
    painter.setRenderHint(QPainter::Antialiasing);
    paintLegend(painter);
    paintOverlay(painter);
}

void TimeSeriesChart::paintPlotLayer() {
    const double ratio = devicePixelRatioF();
    // Allocated in physical pixels and then given the ratio, so painting still uses widget
    // coordinates: 480 by 160 at ratio 2 makes a pixmap of 960 by 320.
    plotLayer_ = QPixmap((QSizeF(size()) * ratio).toSize());
    plotLayer_.setDevicePixelRatio(ratio);
    // A new QPixmap has undefined contents, and transparency lets the widget's background show
    // through.
    plotLayer_.fill(Qt::transparent);
    plotLayerValid_ = true;
    const QRectF plot = plotRect();
    if (plot.isEmpty()) {
        return;
    }
    QPainter painter(&plotLayer_);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor hairline = Theme::hairline.resolve(*this);
    const QColor tertiary = Theme::inkTertiary.resolve(*this);
    const QFontMetricsF axisMetrics(axisFont());
    painter.setFont(axisFont());

    // Value axis: grid lines and labels on the leading edge.
    const LinearScale y{yDomain_, plot.bottom(), plot.top()};
    for (const double tick : valueTicks(yDomain_, valueTickCount)) {
        const double lineY = y.map(tick);
        painter.setPen(QPen(hairline, 1));
        painter.drawLine(QPointF(plot.left(), lineY), QPointF(plot.right(), lineY));
        painter.setPen(tertiary);
        // Centred on the grid line and ending just short of the plot, so right-aligned labels line
        // up along its edge.
        const QRectF label(0, lineY - axisMetrics.height() / 2, plot.left() - valueLabelGap,
                           axisMetrics.height());
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, formatted(tick));
    }
    // Time axis: grid lines and labels under the plot.
    const LinearScale x{xDomain_, plot.left(), plot.right()};
    const TimeTicks times = timeTicks(xDomain_, timeTickCount);
    for (const double tick : times.times) {
        const double lineX = x.map(tick);
        painter.setPen(QPen(hairline, 1));
        painter.drawLine(QPointF(lineX, plot.top()), QPointF(lineX, plot.bottom()));
        painter.setPen(tertiary);
        const QString text = timeLabel(tick, times.step);
        const double textWidth = axisMetrics.horizontalAdvance(text);
        // Keeps the outer labels inside the widget: at width 480, a label 40 wide for a tick at
        // 476 moves from 456 to 440.
        const double left = std::clamp(lineX - textWidth / 2, 0.0, width() - textWidth);
        // Drawing text at a point places its baseline there, hence the added ascent.
        painter.drawText(QPointF(left, plot.bottom() + 3 + axisMetrics.ascent()), text);
    }

    // Cuts off data beyond a fixed domain, with a margin so that marks and line ends on the plot's
    // edge stay whole. Set after the axis labels, which lie outside it.
    painter.setClipRect(plot.adjusted(-hoverMarkerDiameter, -hoverMarkerDiameter,
                                      hoverMarkerDiameter, hoverMarkerDiameter));
    const bool band = options_.showBand && series_.size() == 1;
    // Each run is drawn on its own, so no line or band crosses a gap.
    for (const SeriesRun& run : runs_) {
        const ChartSeries& one = series_[run.series];
        const QColor colour = one.colour.resolve(*this);
        const auto begin = one.points.begin() + static_cast<std::ptrdiff_t>(run.first);
        const auto end = begin + static_cast<std::ptrdiff_t>(run.count);
        if (band) {
            QPainterPath area;
            // The outline runs forward along the maxima and back along the minima: for three
            // points max 1, 2, 3, then min 3, 2, 1.
            for (auto point = begin; point != end; ++point) {
                const QPointF top = position(plot, point->time.secondsSince1970, point->max);
                point == begin ? area.moveTo(top) : area.lineTo(top);
            }
            for (auto point = end; point != begin;) {
                // Steps back before reading, because end lies one past the last point.
                --point;
                area.lineTo(position(plot, point->time.secondsSince1970, point->min));
            }
            area.closeSubpath();
            painter.fillPath(area, withOpacity(colour, 0.14));
        }
        // A polyline needs two points to show anything, so a lone sample becomes a dot.
        if (run.count == 1) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colour);
            painter.drawEllipse(position(plot, begin->time.secondsSince1970, begin->value),
                                runPointDiameter / 2, runPointDiameter / 2);
            continue;
        }
        QPolygonF line;
        line.reserve(static_cast<qsizetype>(run.count));
        for (auto point = begin; point != end; ++point) {
            line.append(position(plot, point->time.secondsSince1970, point->value));
        }
        painter.setPen(QPen(colour, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(line);
    }
}

void TimeSeriesChart::paintLegend(QPainter& painter) const {
    const auto entries = legendEntries();
    if (entries.empty()) {
        return;
    }
    std::vector<QSizeF> sizes;
    for (const LegendEntry& entry : entries) {
        sizes.push_back(entry.size);
    }
    // The same sizes and spacings as in legendHeight, now at the widget's real width.
    const auto arrangement =
        FlowArrangement::arrange(sizes, width(), legendSpacing, legendLineSpacing);
    const QFontMetricsF nameMetrics(legendNameFont());
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const LegendEntry& entry = entries[index];
        const QPointF origin = arrangement.points[index];
        const double middle = origin.y() + entry.size.height() / 2;
        painter.setPen(Qt::NoPen);
        painter.setBrush(series_[index].colour.resolve(*this));
        painter.drawRoundedRect(QRectF(origin.x(), middle - 1.5, swatchWidth, 3), 1, 1);
        double x = origin.x() + swatchWidth + entrySpacing;
        const QRectF textRow(x, origin.y(), entry.size.width(), entry.size.height());
        painter.setFont(legendNameFont());
        painter.setPen(Theme::inkSecondary.resolve(*this));
        painter.drawText(textRow, Qt::AlignLeft | Qt::AlignVCenter, entry.name);
        if (!entry.value.isEmpty()) {
            // Moves past the name by the amounts legendEntries counted into the width.
            x += nameMetrics.horizontalAdvance(entry.name) + entrySpacing;
            painter.setFont(legendValueFont());
            painter.setPen(Theme::ink.resolve(*this));
            painter.drawText(QRectF(x, origin.y(), entry.size.width(), entry.size.height()),
                             Qt::AlignLeft | Qt::AlignVCenter, entry.value);
        }
    }
}

// Painted from back to front: rule, markers, then the tooltip over both.
void TimeSeriesChart::paintOverlay(QPainter& painter) const {
    if (!hoverTime_) {
        return;
    }
    const QRectF plot = plotRect();
    const double ruleX = position(plot, *hoverTime_, yDomain_.lower).x();
    // The time can come from a pointer over the axis labels or from a caller of setHoverTime, so
    // the rule is drawn only where it falls inside the plot.
    if (ruleX >= plot.left() && ruleX <= plot.right()) {
        painter.setPen(QPen(withOpacity(Theme::inkTertiary.resolve(*this), 0.6), 1));
        painter.drawLine(QPointF(ruleX, plot.top()), QPointF(ruleX, plot.bottom()));
    }
    const auto markers = hoverMarkers();
    std::size_t marker = 0;
    painter.setPen(Qt::NoPen);
    for (std::size_t index = 0; index < series_.size() && marker < markers.size(); ++index) {
        // Repeats the filter of hoverMarkers so that marker advances in step with it. If the
        // second of three series has no sample, markers[1] belongs to the third and takes that
        // colour.
        if (hoveredSample(index) &&
            std::isfinite(series_[index].points[*hoveredSample(index)].value)) {
            painter.setBrush(series_[index].colour.resolve(*this));
            painter.drawEllipse(markers[marker++], hoverMarkerDiameter / 2,
                                hoverMarkerDiameter / 2);
        }
    }

    const QRectF tooltip = tooltipRect();
    const QStringList lines = tooltipLines();
    painter.setBrush(Theme::raised.resolve(*this));
    painter.setPen(QPen(Theme::edge.resolve(*this), 1));
    // Half a unit inwards, so the border one unit wide stays within the tooltip's rectangle.
    painter.drawRoundedRect(tooltip.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    // Must match the fonts in tooltipRect, which sized the box for them.
    const QFont fonts[] = {tooltipDateFont(), tooltipValueFont(), tooltipDateFont()};
    const DynamicColour colours[] = {Theme::inkSecondary, Theme::ink, Theme::inkTertiary};
    double y = tooltip.top() + tooltipPaddingY;
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const QFontMetricsF metrics(fonts[index]);
        painter.setFont(fonts[index]);
        painter.setPen(colours[index].resolve(*this));
        painter.drawText(QPointF(tooltip.left() + tooltipPaddingX, y + metrics.ascent()),
                         lines[index]);
        y += metrics.height() + tooltipLineSpacing;
    }
}

} // namespace orvane::design
