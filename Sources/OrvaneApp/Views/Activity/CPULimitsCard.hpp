#pragma once
// The card where the user keeps per-application CPU limits: what a limit does, one row per
// stored rule with what its application uses now, and the row that adds or replaces a rule.
// Rules are stored and enforced by the model; the card only edits them through it.

#include "OrvaneApp/Design/Card.hpp"

#include <vector>

class QLineEdit;
class QSpinBox;
class QVBoxLayout;

namespace orvane {

class AppModel;
class RefreshScheduler;

namespace design {
class StyledButton;
class TokenLabel;
} // namespace design

class CPULimitsCard : public design::Card {
    Q_OBJECT

public:
    explicit CPULimitsCard(AppModel& model, QWidget* parent = nullptr);

    QLineEdit* appField() const { return app_; }
    QSpinBox* percentStepper() const { return percent_; }
    design::StyledButton* setButton() const { return set_; }
    // One row per rule, in the model's order.
    const std::vector<QWidget*>& ruleRows() const { return rows_; }
    // The use text of each row, in the same order.
    const std::vector<design::TokenLabel*>& useLabels() const { return uses_; }

private:
    void rebuildRows();
    void refreshUse();

    AppModel& model_;
    QVBoxLayout* rulesColumn_;
    std::vector<QWidget*> rows_;
    std::vector<design::TokenLabel*> uses_;
    QLineEdit* app_;
    QSpinBox* percent_;
    design::StyledButton* set_;
    RefreshScheduler* rules_;
    RefreshScheduler* use_;
};

} // namespace orvane
