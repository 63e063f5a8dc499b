#pragma once
// The Limits tab of the Activity screen: the CPU limits card, the process policies in force
// with a way to revert them, the performance profile, the suggestions the profile makes for
// the latest snapshot, and what can and cannot be limited. The panel never limits a process
// on its own: every change is a user action through the model and its policy engine.

#include "OrvaneMetrics/Policies/PolicySuggestion.hpp"

#include <QPointer>
#include <QWidget>
#include <vector>

class QDialog;
class QVBoxLayout;

namespace orvane {

class AppModel;
class CPULimitsCard;
class RefreshScheduler;
class SegmentedPicker;

namespace design {
class Card;
class StyledButton;
class TokenLabel;
} // namespace design

class PolicyPanel : public QWidget {
    Q_OBJECT

public:
    explicit PolicyPanel(AppModel& model, QWidget* parent = nullptr);
    ~PolicyPanel() override;

    CPULimitsCard* limitsCard() const { return limits_; }
    design::Card* policiesCard() const { return policies_; }
    design::StyledButton* revertAllButton() const { return revertAll_; }
    design::Card* profileCard() const { return profile_; }
    SegmentedPicker* profilePicker() const { return picker_; }
    design::TokenLabel* profileSummary() const { return summary_; }
    design::Card* suggestionsCard() const { return suggestions_; }
    design::TokenLabel* limitsText() const { return limitsText_; }
    // The suggestions shown, in order.
    const std::vector<PolicySuggestion>& shownSuggestions() const { return shown_; }
    // The confirmation of a suggestion while it is open, else null.
    QDialog* suggestionDialog() const;
    // Opens the confirmation for the shown suggestion at `index` (its "Review…" button).
    void review(std::size_t index);

private:
    void buildProfileCard();
    void rebuildPolicies();
    void refreshProfile();
    void refreshSuggestions();
    void refreshLimitsText();

    AppModel& model_;
    CPULimitsCard* limits_;
    design::Card* policies_;
    design::StyledButton* revertAll_;
    QWidget* policyRows_;
    design::Card* profile_;
    SegmentedPicker* picker_;
    design::TokenLabel* summary_;
    design::Card* suggestions_;
    QWidget* suggestionRows_;
    design::TokenLabel* limitsText_;
    std::vector<PolicySuggestion> shown_;
    std::vector<bool> reviewable_;
    QPointer<QDialog> dialog_;
    RefreshScheduler* policiesRefresh_;
    RefreshScheduler* profileRefresh_;
};

} // namespace orvane
