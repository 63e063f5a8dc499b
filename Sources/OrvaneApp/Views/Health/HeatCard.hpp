#pragma once
// Heat, fans and power: the thermal state in the header, the processor temperature with its
// hottest core and the temperature history, the fans, the power the whole computer draws, the
// drive and battery temperatures, and the picker of the history's period.

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/ChartSeries.hpp"
#include "OrvaneApp/Design/Math/HistoryRange.hpp"

#include <vector>

class QAbstractButton;

namespace orvane {

class AppModel;
class CardHeader;
class SegmentedPicker;

namespace design {
class TimeSeriesChart;
}

class HeatCard : public design::Card {
    Q_OBJECT

public:
    // The periods the card offers, in the picker's order.
    static constexpr std::array<design::HistoryRange, 3> offeredRanges{
        design::HistoryRange::hour, design::HistoryRange::day, design::HistoryRange::week};

    explicit HeatCard(AppModel& model, QWidget* parent = nullptr);

    // The screen's period and history; both redraw the card.
    void setRange(design::HistoryRange range);
    void setTemperatures(std::vector<design::ChartSeries> temperatures);

    CardHeader* header() const { return header_; }
    design::TimeSeriesChart* chart() const { return chart_; }
    QAbstractButton* rangeButton(design::HistoryRange range) const;

signals:
    void rangeChosen(design::HistoryRange range);

private:
    // The position of `range` among `offeredRanges`, or -1.
    static int rangeIndex(design::HistoryRange range);
    void rebuild();

    AppModel& model_;
    design::HistoryRange range_ = design::HistoryRange::hour;
    std::vector<design::ChartSeries> temperatures_;
    QWidget* body_;
    SegmentedPicker* picker_;
    CardHeader* header_ = nullptr;
    design::TimeSeriesChart* chart_ = nullptr;
};

} // namespace orvane
