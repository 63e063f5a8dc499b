#pragma once
// The Battery screen: the battery's state in one sentence, the charge-limit card, the charge
// and power history over a chosen period with a discharge estimate, four headline facts, the
// applications drawing the most power and the battery's details; on a computer without a
// battery a single notice. Everything but the history follows the model live; the history is
// loaded off the GUI thread when the screen shows and whenever the period changes.

#include "OrvaneApp/Design/Math/HistoryRange.hpp"
#include "OrvaneApp/Design/Page.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/TaskHandle.hpp"

#include <vector>

class QAbstractButton;

namespace orvane {

class AppModel;
class ChargeControlCard;
class RefreshScheduler;
class SegmentedPicker;

namespace design {
class Card;
class NoticeSlot;
class NoticeView;
class PageHeader;
class TimeSeriesChart;
class TokenLabel;
} // namespace design

class BatteryView : public design::Page {
    Q_OBJECT

public:
    // The periods the screen offers, in the picker's order.
    static constexpr std::array<design::HistoryRange, 3> offeredRanges{
        design::HistoryRange::day, design::HistoryRange::week, design::HistoryRange::month};

    explicit BatteryView(AppModel& model, QWidget* parent = nullptr);

    design::HistoryRange range() const { return range_; }
    // Picks another period (one of `offeredRanges`) and reloads the history.
    void setRange(design::HistoryRange range);
    // How many history loads have started.
    int loads() const { return loads_; }

    design::PageHeader* header() const { return header_; }
    SegmentedPicker* rangePicker() const { return rangePicker_; }
    QAbstractButton* rangeButton(design::HistoryRange range) const;
    ChargeControlCard* chargeCard() const { return chargeCard_; }
    design::TimeSeriesChart* chargeChart() const { return chargeChart_; }
    design::TimeSeriesChart* powerChart() const { return powerChart_; }

private:
    // The position of `range` among `offeredRanges`, or -1.
    static int rangeIndex(design::HistoryRange range);
    void refresh();
    void load();
    void showHistory(std::vector<SamplePoint> charge, std::vector<SamplePoint> power);
    QWidget* makeStrip();
    QWidget* makeEnergyUsers();
    QWidget* makeDetails();

    AppModel& model_;
    RefreshScheduler* refresh_;
    design::HistoryRange range_ = design::HistoryRange::day;
    int loads_ = 0;
    std::vector<SamplePoint> charge_;
    std::vector<SamplePoint> power_;
    TaskHandle loading_;

    design::PageHeader* header_;
    SegmentedPicker* rangePicker_;
    design::NoticeView* noBattery_;
    QWidget* present_;
    design::NoticeSlot* noticeSlot_;
    ChargeControlCard* chargeCard_;
    design::Card* chargeHistory_;
    design::Card* powerHistory_;
    design::TimeSeriesChart* chargeChart_ = nullptr;
    design::TimeSeriesChart* powerChart_ = nullptr;
    design::TokenLabel* trend_;
    QWidget* stripSlot_;
    design::Card* energyCard_;
    QWidget* energySlot_;
    QWidget* detailsSlot_;
};

} // namespace orvane
