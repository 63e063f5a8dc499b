#pragma once
// The one view that draws metric history: named series as lines over a time axis, cut into runs
// at gaps in the recording, with a min-max band for a single rolled-up series, automatic axes,
// a hover read-out (rule, tooltip, nearest-sample markers, legend values) and an empty notice.
//
// The plot (grid, axes, band, lines and point marks) is painted once into a cached layer, which
// is repainted only when the data, the size or the appearance changes; a hover costs a blit of
// that layer plus the overlay.

#include "OrvaneApp/Design/ChartSeries.hpp"
#include "OrvaneApp/Design/Math/ChartDomains.hpp"
#include "OrvaneApp/Design/Math/ChartGaps.hpp"

#include <QPixmap>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace orvane::design {

class TimeSeriesChart : public QWidget {
    Q_OBJECT

public:
    using ValueFormat = std::function<QString(double)>;

    struct Options {
        // Appended directly to every formatted value (the caller includes a leading space).
        QString unit;
        // A fixed value axis; absent means the automatic domain.
        std::optional<ClosedRange> yDomain;
        // Writes one value for the legend, the tooltip and the axis; `defaultFormat` when empty.
        ValueFormat format;
        // The plot's height; also sets the empty notice's minimum height.
        double height = 160;
        // The gap threshold and hover tolerance in seconds; absent means inferred per series.
        std::optional<double> maxGap;
        // The min-max band; drawn only with exactly one series.
        bool showBand = false;
        // A fixed time axis in seconds since 1970; absent means the data's own span.
        std::optional<ClosedRange> xDomain;
    };

    TimeSeriesChart(std::vector<ChartSeries> series, Options options, QWidget* parent = nullptr);

    // The value with no decimals ("%.0f"); "—" for a value that is not finite.
    static QString defaultFormat(double value);
    // "Charge#1": the name of run `index` of the series `name`.
    static QString runId(const QString& name, std::size_t index);
    // "MMM d, yyyy, h:mm AP" in the default locale: the tooltip's date line.
    static QString tooltipDateText(double secondsSince1970);

    bool isEmpty() const { return empty_; }
    const std::vector<ChartSeries>& series() const { return series_; }
    const std::vector<SeriesRun>& runs() const { return runs_; }
    ClosedRange valueDomain() const { return yDomain_; }
    // The width of the value labels on the leading side: the widest label, at least the
    // minimum set. Charts stacked on one time axis share the widest of theirs, so that their
    // plots start at the same x.
    double valueLabelWidth() const;
    void setMinimumValueLabelWidth(double width);
    static void alignPlots(const std::vector<TimeSeriesChart*>& charts);
    ClosedRange timeDomain() const { return xDomain_; }
    // The plot area in widget coordinates; empty while the chart is empty.
    QRectF plotRect() const;
    // The notice shown in place of the chart when there is nothing to draw.
    QWidget* emptyNotice() const { return emptyNotice_; }

    // The hovered time (seconds since 1970), absent while the pointer is outside.
    std::optional<double> hoverTime() const { return hoverTime_; }
    // Shows the read-out for `time` as a pointer there would (renders of a hovered chart).
    void setHoverTime(std::optional<double> time);
    // The sample `nearest` reads for series `series` at the hovered time.
    std::optional<std::size_t> hoveredSample(std::size_t series) const;
    // The value a legend entry shows while hovering ("42 %"), or empty.
    QString legendValueText(std::size_t series) const;
    // The tooltip's lines (date, and for one series its value and its minimum and maximum),
    // and its rectangle in widget coordinates; empty while not hovering.
    QStringList tooltipLines() const;
    QRectF tooltipRect() const;
    // The centres of the hover markers, one per series that has a sample within tolerance.
    std::vector<QPointF> hoverMarkers() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    struct LegendEntry;

    QString formatted(double value) const;
    std::vector<SeriesPoints> seriesPoints() const;
    double legendHeight(double width) const;
    std::vector<LegendEntry> legendEntries() const;
    QRectF chartRect() const;
    QPointF position(const QRectF& plot, double time, double value) const;
    void paintPlotLayer();
    void paintLegend(QPainter& painter) const;
    void paintOverlay(QPainter& painter) const;

    std::vector<ChartSeries> series_;
    Options options_;
    bool empty_ = true;
    std::vector<SeriesRun> runs_;
    std::vector<double> tolerances_;
    ClosedRange yDomain_;
    double minimumValueLabelWidth_ = 0;
    ClosedRange xDomain_;
    QWidget* emptyNotice_ = nullptr;
    std::optional<double> hoverTime_;
    QPixmap plotLayer_;
    bool plotLayerValid_ = false;
};

} // namespace orvane::design
