#pragma once
// The Activity section: a headline on the machine's load, the tab and range pickers, the last
// action's notice, the metric cards, the expanded card's history, and below them the process
// table or the limits.

#include "OrvaneApp/Design/Math/HistoryRange.hpp"
#include "OrvaneApp/Design/Page.hpp"
#include "OrvaneApp/Views/Activity/ActivityRules.hpp"

#include <QPointer>
#include <optional>

namespace orvane {

class AppModel;
class MetricDetail;
class MetricStrip;
class RefreshScheduler;
class SegmentedPicker;
namespace design {
class NoticeSlot;
class PageHeader;
} // namespace design

class ActivityView : public design::Page {
    Q_OBJECT

public:
    static constexpr int processesTab = 0;
    static constexpr int limitsTab = 1;

    explicit ActivityView(AppModel& model, QWidget* parent = nullptr);

    int tab() const { return tab_; }
    void setTab(int tab);
    design::HistoryRange range() const { return range_; }
    void setRange(design::HistoryRange range);
    MetricStrip& strip() const { return *strip_; }
    MetricDetail* detail() const;

private:
    void refresh();
    void showDetail();
    void showTab();

    AppModel& model_;
    int tab_ = processesTab;
    design::HistoryRange range_ = design::HistoryRange::hour;
    design::PageHeader* header_;
    SegmentedPicker* tabPicker_;
    SegmentedPicker* rangePicker_;
    design::NoticeSlot* noticeSlot_;
    MetricStrip* strip_;
    QWidget* detailSlot_;
    QPointer<MetricDetail> detail_;
    QWidget* tabSlot_;
    QPointer<QWidget> tabContent_;
    RefreshScheduler* refresh_;
};

} // namespace orvane
