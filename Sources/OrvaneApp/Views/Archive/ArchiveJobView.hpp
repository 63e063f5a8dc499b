#pragma once
// The content of the archive-job window: the archive job while it runs (heading, bar,
// progress line and Stop), then its result (summary, the lines of items worth mentioning,
// "Show in the file manager" for the last archive and Done). It keeps no state of its own but
// the sentence of a "Show in the file manager" that failed, which it tells itself.

#include "OrvaneApp/Views/Revealer.hpp"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>

class QAbstractButton;

namespace orvane {

class JobsModel;
class RefreshScheduler;
namespace design {
class ProgressBar;
class TokenLabel;
} // namespace design

class ArchiveJobView : public QWidget {
    Q_OBJECT

public:
    ArchiveJobView(JobsModel& jobs, std::function<void()> close, RevealWith reveal,
                   QWidget* parent = nullptr);

    design::TokenLabel& titleLabel() const { return *title_; }
    // Null unless shown.
    design::ProgressBar* bar() const { return bar_; }
    design::TokenLabel* detailLabel() const { return detail_; }
    QAbstractButton* stopButton() const { return stop_; }
    QAbstractButton* revealButton() const { return reveal_; }
    QAbstractButton* doneButton() const { return done_; }
    // Null unless "Show in the file manager" failed since the job ended.
    design::TokenLabel* revealProblemLabel() const { return revealProblem_; }

    void rebuild();

private:
    JobsModel& jobs_;
    std::function<void()> close_;
    RevealWith revealPath_;
    // Why the last archive could not be shown; cleared when the job changes.
    std::optional<std::string> revealFailure_;
    RefreshScheduler* refresh_;
    design::TokenLabel* title_;
    QWidget* body_;
    design::ProgressBar* bar_ = nullptr;
    design::TokenLabel* detail_ = nullptr;
    QAbstractButton* stop_ = nullptr;
    QAbstractButton* reveal_ = nullptr;
    QAbstractButton* done_ = nullptr;
    design::TokenLabel* revealProblem_ = nullptr;
};

} // namespace orvane
