#pragma once
// The content of the archive-job window: the archive job while it runs (heading, bar,
// progress line and Stop), then its result (summary, the lines of items worth mentioning,
// "Show in the file manager" for the last archive and Done). It keeps no state of its own.

#include <QWidget>
#include <functional>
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
    ArchiveJobView(JobsModel& jobs, std::function<void()> close,
                   std::function<void(const std::string&)> reveal, QWidget* parent = nullptr);

    design::TokenLabel& titleLabel() const { return *title_; }
    // Null unless shown.
    design::ProgressBar* bar() const { return bar_; }
    design::TokenLabel* detailLabel() const { return detail_; }
    QAbstractButton* stopButton() const { return stop_; }
    QAbstractButton* revealButton() const { return reveal_; }
    QAbstractButton* doneButton() const { return done_; }

    void rebuild();

private:
    JobsModel& jobs_;
    std::function<void()> close_;
    std::function<void(const std::string&)> revealPath_;
    RefreshScheduler* refresh_;
    design::TokenLabel* title_;
    QWidget* body_;
    design::ProgressBar* bar_ = nullptr;
    design::TokenLabel* detail_ = nullptr;
    QAbstractButton* stop_ = nullptr;
    QAbstractButton* reveal_ = nullptr;
    QAbstractButton* done_ = nullptr;
};

} // namespace orvane
