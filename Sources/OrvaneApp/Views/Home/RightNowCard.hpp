#pragma once
// The Home screen's card of live vitals: a row each for the processor, memory, heat, the
// battery (when there is one), the network and the start-up drive, with the figure, a short
// explanation and a sparkline of the recent values; pressing a row opens the screen that shows
// the vital in full. Follows the model's snapshot, series, drive health and charge state.

#include "OrvaneApp/Design/Card.hpp"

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

    AppModel& model_;
    RefreshScheduler* refresh_;
    design::TokenLabel* interval_;
    QWidget* rows_;
};

} // namespace orvane
