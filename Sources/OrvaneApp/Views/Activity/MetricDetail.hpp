#pragma once
// The expanded card's history: the stored series over the range (with each bucket's spread),
// the heat levels for power, the metric's live figures and the applications that used the most.

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/ChartSeries.hpp"
#include "OrvaneApp/Design/Math/HistoryRange.hpp"
#include "OrvaneApp/Views/Activity/ActivityRules.hpp"
#include "OrvaneCore/Stores/SeriesResolution.hpp"
#include "OrvaneCore/Stores/TimeSeriesStore.hpp"

#include <QPointer>
#include <string>
#include <vector>

namespace orvane {

class AppModel;
class IconCache;
class RefreshScheduler;

class MetricDetail : public design::Card {
    Q_OBJECT

public:
    MetricDetail(AppModel& model, ActivityMetric metric, design::HistoryRange range,
                 QWidget* parent = nullptr);

    ActivityMetric metric() const { return metric_; }
    void setRange(design::HistoryRange range);
    int loads() const { return loads_; }
    SeriesResolution resolution() const { return resolution_; }

private:
    void refresh();
    void load();
    void rebuild();
    QWidget* figures();
    QWidget* ranking();

    AppModel& model_;
    ActivityMetric metric_;
    design::HistoryRange range_;
    std::vector<design::ChartSeries> series_;
    std::vector<SamplePoint> extra_;
    std::vector<TimeSeriesStore::EntityRanking> top_;
    SeriesResolution resolution_ = SeriesResolution::raw;
    std::string loadedKey_;
    int loads_ = 0;
    QPointer<QWidget> body_;
    RefreshScheduler* refresh_;
};

} // namespace orvane
