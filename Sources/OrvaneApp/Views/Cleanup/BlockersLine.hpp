#pragma once
// The line under a proposal row whose item is in use: which running programs keep it busy (at
// most four rows, then how many more), each with a button that stops it after a confirmation,
// or a note that nothing holds it any more. It checks when it is built and again whenever the
// model raises its check counter (two seconds after every stop request).
//
// Each check carries a generation number: only the answer of the latest check is applied, so
// an earlier check whose answer arrives last changes nothing. An applied answer records in the
// Clean up area's `unblocked` whether the item may be deleted; a stale one never adds to it. (The
// quarantine executor checks the item again when it moves it, whatever this line found.)

#include "OrvaneApp/Model/Shell/RefreshGeneration.hpp"
#include "OrvaneStorage/Inventory/RunningProcess.hpp"
#include "OrvaneStorage/Planner/CleanupProposal.hpp"

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

class QAbstractButton;
class QMessageBox;
class QVBoxLayout;

namespace orvane {

class AppModel;
class RefreshScheduler;

class BlockersLine : public QWidget {
    Q_OBJECT

public:
    BlockersLine(AppModel& model, const CleanupProposal& proposal, QWidget* parent = nullptr);

    // The proposal of a row kept across list rebuilds; starts no check.
    void setProposal(const CleanupProposal& proposal);
    // Starts a new check; an answer of any earlier one is dropped when it comes.
    void check();

    // Absent until a check has answered.
    const std::optional<std::vector<RunningProcess>>& found() const { return found_; }
    // The process whose stop waits for the confirmation.
    const std::optional<RunningProcess>& confirming() const { return confirm_; }
    // Opens the confirmation of stopping `process`.
    void askToStop(const RunningProcess& process);

    // --- Parts, for tests and renders ------------------------------------------------------
    const std::vector<QAbstractButton*>& stopButtons() const { return stopButtons_; }
    // Null when not shown.
    QWidget* clearLabel() const { return clear_; }
    QWidget* moreLabel() const { return more_; }
    QMessageBox* confirmation() const;

private:
    void blockersChanged();
    void answered(RefreshGeneration::Ticket check, std::vector<RunningProcess> processes);
    void rebuild();
    bool isApplication(std::int32_t pid) const;

    AppModel& model_;
    CleanupProposal proposal_;
    RefreshGeneration checks_;
    std::int64_t seenCheck_;
    std::set<std::int32_t> seenStops_;
    std::optional<std::vector<RunningProcess>> found_;
    std::optional<RunningProcess> confirm_;
    QVBoxLayout* rows_;
    std::vector<QAbstractButton*> stopButtons_;
    QWidget* clear_ = nullptr;
    QWidget* more_ = nullptr;
    QPointer<QMessageBox> dialog_;
};

} // namespace orvane
