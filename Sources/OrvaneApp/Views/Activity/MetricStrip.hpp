#pragma once
// The row of four metric cards: each card's current figure from the latest snapshot and a small
// chart of its stored history over the chosen range. Tapping a card expands its history chart.

#include "OrvaneApp/Design/GlassSurface.hpp"
#include "OrvaneApp/Design/Math/HistoryRange.hpp"
#include "OrvaneApp/Model/Shell/TaskHandle.hpp"
#include "OrvaneApp/Views/Activity/ActivityRules.hpp"

#include <QAbstractButton>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class AppModel;
class MiniArea;
class RefreshScheduler;
namespace design {
class TokenLabel;
}

class MetricCard : public QAbstractButton {
    Q_OBJECT

public:
    MetricCard(ActivityMetric metric, QWidget* parent = nullptr);

    ActivityMetric metric() const { return metric_; }
    void show(const SystemSnapshot& snapshot, bool expanded);
    MiniArea& sparkline() const { return *sparkline_; }
    QString valueText() const;
    QString unitText() const;
    QString captionText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ActivityMetric metric_;
    design::TokenLabel* caption_;
    design::TokenLabel* value_;
    design::TokenLabel* unit_;
    MiniArea* sparkline_;
    bool expanded_ = false;
};

class MetricStrip : public design::GlassSurface {
    Q_OBJECT

public:
    // The most points of one sparkline.
    static constexpr std::int64_t sparklinePoints = 160;

    MetricStrip(AppModel& model, design::HistoryRange range, QWidget* parent = nullptr);

    void setRange(design::HistoryRange range);
    void setExpanded(std::optional<ActivityMetric> metric);
    std::optional<ActivityMetric> expanded() const { return expanded_; }
    MetricCard& card(ActivityMetric metric) const;
    // How many history loads have started, for tests of the reload windows.
    int loads() const { return loads_; }

Q_SIGNALS:
    void expandedDidChange();

private:
    void refresh();
    void load();

    AppModel& model_;
    design::HistoryRange range_;
    std::optional<ActivityMetric> expanded_;
    std::map<ActivityMetric, std::vector<double>> lines_;
    std::vector<MetricCard*> cards_;
    std::string loadedKey_;
    TaskHandle loading_;
    int loads_ = 0;
    RefreshScheduler* refresh_;
};

} // namespace orvane
