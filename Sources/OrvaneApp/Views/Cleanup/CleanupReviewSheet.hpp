#pragma once
// The step between the Clean up screen's selection and the quarantine: when the sheet opens it
// takes the selected proposals that are still there and has the model dry-run them (every item
// checked again against the safety rules as it is on disk, nothing changed), then lists what
// would happen to each and sums what would move. Only "Move to quarantine" moves anything, and
// it does so through the model, which checks every item once more as it moves it.

#include "OrvaneStorage/Planner/CleanupProposal.hpp"
#include "OrvaneStorage/Quarantine/DryRunEntry.hpp"

#include <QDialog>
#include <optional>
#include <vector>

class QAbstractButton;
class QVBoxLayout;

namespace orvane {

class AppModel;
namespace design {
class TokenLabel;
}

class CleanupReviewSheet : public QDialog {
    Q_OBJECT

public:
    explicit CleanupReviewSheet(AppModel& model, QWidget* parent = nullptr);

    // Takes the selection and starts the dry run; the sheet does it once, when it first shows.
    void start();
    // Shows `entries` as the dry run of `reviewed`, as the model's answer is shown (renders
    // give theirs this way); a sheet that shows a dry run starts none.
    void showDryRun(std::vector<CleanupProposal> reviewed, std::vector<DryRunEntry> entries);

    // --- State and parts, for tests and renders --------------------------------------------
    const std::vector<CleanupProposal>& reviewed() const { return reviewed_; }
    // Absent until the dry run has answered.
    const std::optional<std::vector<DryRunEntry>>& entries() const { return entries_; }
    design::TokenLabel& titleLabel() const { return *title_; }
    // Null until the dry run has answered.
    design::TokenLabel* summaryLabel() const { return summary_; }
    QWidget* warningLabel() const { return warning_; }
    QWidget* checkingLabel() const { return checking_; }
    const std::vector<QWidget*>& entryRows() const { return entryRows_; }
    QAbstractButton& moveButton() const { return *move_; }
    QAbstractButton& cancelButton() const { return *cancel_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showEntries(std::vector<DryRunEntry> entries);
    void moveReviewed();

    AppModel& model_;
    bool started_ = false;
    std::vector<CleanupProposal> reviewed_;
    std::optional<std::vector<DryRunEntry>> entries_;
    QVBoxLayout* body_;
    design::TokenLabel* title_;
    QWidget* checking_ = nullptr;
    design::TokenLabel* summary_ = nullptr;
    QWidget* warning_ = nullptr;
    std::vector<QWidget*> entryRows_;
    QAbstractButton* move_;
    QAbstractButton* cancel_;
};

} // namespace orvane
