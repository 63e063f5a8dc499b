#pragma once
// The Home screen's card of live vitals: a row each for the processor, memory, heat, the
// battery (when there is one), the network and the start-up drive, with the figure, a short
// explanation and a sparkline of the recent values; pressing a row opens the screen that shows
// the vital in full. Follows the model's snapshot, series, drive health and charge state.

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Views/Home/RightNowText.hpp"

#include <vector>

class QAbstractButton;

namespace orvane {

class AppModel;
class RefreshScheduler;

class RightNowCard : public design::Card {
    Q_OBJECT

public:
    explicit RightNowCard(AppModel& model, QWidget* parent = nullptr);

    // The rows' buttons, in order.
    std::vector<QAbstractButton*> rows() const;

private:
    void refresh();

    // A row as shown: its texts and the values of its sparkline.
    struct ShownRow {
        VitalRow vital;
        std::vector<double> tail;
        friend bool operator==(const ShownRow&, const ShownRow&) = default;
    };

    AppModel& model_;
    RefreshScheduler* refresh_;
    std::vector<ShownRow> shown_;
    design::TokenLabel* interval_;
    QWidget* rows_;
};

} // namespace orvane
