#pragma once
// The expanded card's history: the stored series over the range (with each bucket's spread),
// the heat levels for power, the metric's live figures and the applications that used the most.

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/ChartSeries.hpp"
#include "OrvaneApp/Design/Math/ChartDomains.hpp"
#include "OrvaneApp/Design/Math/HistoryRange.hpp"
#include "OrvaneApp/Model/Shell/AppModelHistory.hpp"
#include "OrvaneApp/Model/Shell/TaskHandle.hpp"
#include "OrvaneApp/Views/Activity/ActivityRules.hpp"

#include <QPointer>
#include <cstdint>
#include <string>
#include <vector>

class QHBoxLayout;
class QVBoxLayout;

namespace orvane {

class AppModel;
class RefreshScheduler;
namespace design {
class TimeSeriesChart;
}

// The charts are rebuilt only when a load brings their data (or the memory axis changes), and a
// hovered time carries over to the new chart; the live figures follow every snapshot on their
// own, so a snapshot never takes the hover read-out from under the pointer.
class MetricDetail : public design::Card {
    Q_OBJECT

public:
    MetricDetail(AppModel& model, ActivityMetric metric, design::HistoryRange range,
                 QWidget* parent = nullptr);

    ActivityMetric metric() const { return metric_; }
    void setRange(design::HistoryRange range);
    // How many history loads have started, for tests of the reload windows.
    int loads() const { return loads_; }
    HistoryResolution resolution() const { return resolution_; }
    // The most points of one line.
    static constexpr std::int64_t chartPoints = 1200;

private:
    void refresh();
    void load();
    void loaded(HistoryResult result);
    void showCharts();
    void showFigures();
    void showRanking();
    QWidget* figures();
    QWidget* ranking();

    AppModel& model_;
    ActivityMetric metric_;
    design::HistoryRange range_;
    std::vector<design::ChartSeries> series_;
    std::vector<SamplePoint> extra_;
    std::vector<HistoryRanking> top_;
    HistoryResolution resolution_ = HistoryResolution::raw;
    // The period the charts were built for, and the memory total of their axis.
    design::ClosedRange period_{0, 0};
    std::uint64_t chartTotalBytes_ = 0;
    std::string loadedKey_;
    TaskHandle loading_;
    int loads_ = 0;
    QHBoxLayout* row_;
    QVBoxLayout* main_;
    QPointer<QWidget> charts_;
    QPointer<design::TimeSeriesChart> chart_;
    QPointer<QWidget> figures_;
    QPointer<QWidget> ranking_;
    RefreshScheduler* refresh_;
};

} // namespace orvane
