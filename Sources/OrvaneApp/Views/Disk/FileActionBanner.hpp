#pragma once
// The outcome of the last archive job and of the last compression job asked for on this
// banner's screen, each as a notice the user dismisses, the archive's with a button that shows
// the new archive in the file manager while it exists. Nothing while no job of this screen has
// a summary or while the next job of a kind runs.

#include "OrvaneApp/Model/Shell/ActionArea.hpp"

#include <QWidget>
#include <functional>
#include <string>

namespace orvane {

class JobsModel;
class RefreshScheduler;
namespace design {
class NoticeView;
}

class FileActionBanner : public QWidget {
    Q_OBJECT

public:
    // `area` is the banner's screen; `reveal` shows one file selected in the file manager.
    FileActionBanner(JobsModel& jobs, ActionArea area,
                     std::function<void(const std::string&)> reveal, QWidget* parent = nullptr);

    // Null while not shown.
    design::NoticeView* archiveNotice() const { return archive_; }
    design::NoticeView* compressNotice() const { return compress_; }

    void rebuild();

private:
    JobsModel& jobs_;
    ActionArea area_;
    std::function<void(const std::string&)> reveal_;
    RefreshScheduler* refresh_;
    design::NoticeView* archive_ = nullptr;
    design::NoticeView* compress_ = nullptr;
};

} // namespace orvane
