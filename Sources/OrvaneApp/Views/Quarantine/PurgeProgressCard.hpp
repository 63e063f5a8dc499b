#pragma once
// While items of the user quarantine are deleted for good: how many of them have been dealt
// with, the bytes freed out of the total with a bar, and the item being deleted now, with its
// running seconds once it takes long (redrawn every second). It has no buttons.

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Model/Quarantine/PurgeProgress.hpp"

#include <QTimer>

namespace orvane {

class AppModel;
namespace design {
class ProgressBar;
class TokenLabel;
} // namespace design

class PurgeProgressCard : public design::Card {
    Q_OBJECT

public:
    PurgeProgressCard(AppModel& model, PurgeProgress progress, QWidget* parent = nullptr);

    QString headline() const;
    QString freed() const;
    // The whole "Now: " line (shown shortened in the middle when narrow), empty while no
    // listed item is being deleted.
    QString nowLine() const;
    design::ProgressBar& bar() const { return *bar_; }
    // Reads the time again and redraws the "Now: " line.
    void tick();

private:
    AppModel& model_;
    PurgeProgress progress_;
    design::TokenLabel* headline_;
    design::TokenLabel* freed_;
    design::ProgressBar* bar_;
    design::TokenLabel* now_;
    QTimer ticker_;
};

} // namespace orvane
