/*
 * Makes up to two notices from the jobs model, one for the archive job and one for the compression
 * job. Both change signals lead through the refresh scheduler to rebuild, which deletes the old
 * notices and makes new ones instead of updating them. Dismissing a notice only tells the model;
 * the widget goes when a later rebuild finds nothing to show.
 */
#include "OrvaneApp/Views/Disk/FileActionBanner.hpp"

#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Model/Jobs/JobsModel.hpp"
#include "OrvaneApp/Views/Cleanup/LastActionText.hpp"
#include "OrvaneApp/Views/Disk/FileActionRules.hpp"
#include "OrvaneApp/Views/OutcomeNotice.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"

#include <QVBoxLayout>
#include <filesystem>

namespace orvane {

using namespace design;

namespace {

// The notice of a job's summary, or none while none is to be shown: lines (at most six) after
// the summary, titled and tinted as every outcome is.
std::optional<NoticeView::Content> jobNotice(bool working,
                                             const std::optional<std::string>& message,
                                             const std::vector<std::string>& details,
                                             OutcomeKind outcome) {
    const auto content = lastActionBanner(working, message, details, outcome);
    // Any other kind of banner content, whatever led to it, counts as no notice here.
    if (content.kind != LastActionBannerContent::Kind::outcome) {
        return std::nullopt;
    }
    NoticeView::Content notice;
    notice.kind = noticeKind(content.tone);
    notice.title = QString::fromStdString(content.title);
    notice.message = QString::fromStdString(content.message);
    return notice;
}

} // namespace

// The model is kept by reference and must outlive the banner.
FileActionBanner::FileActionBanner(JobsModel& jobs, ActionArea area,
                                   std::function<void(const std::string&)> reveal, QWidget* parent)
    : QWidget(parent), jobs_(jobs), area_(area), reveal_(std::move(reveal)),
      refresh_(new RefreshScheduler([this] { rebuild(); }, this)) {
    setObjectName(QStringLiteral("fileActionBanner"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    refresh_->follow(&jobs_, &JobsModel::archiveJobDidChange);
    refresh_->follow(&jobs_, &JobsModel::compressionJobDidChange);
    // A job may have ended before this banner was made, so the first state is read without waiting
    // for a signal.
    rebuild();
}

void FileActionBanner::rebuild() {
    // Deleting a widget also takes it out of the layout, and deleting null does nothing. The
    // pointers are cleared at once because a job without a notice leaves its own unset, and the
    // accessors would then hand out a deleted widget.
    delete archive_;
    delete compress_;
    archive_ = nullptr;
    compress_ = nullptr;
    const auto& archive = jobs_.archiveJob();
    const auto& compress = jobs_.compressionJob();

    // Another screen's (or the archive window's) job is told there, not here.
    std::optional<NoticeView::Content> archiveContent;
    if (archive.askedIn == area_) {
        archiveContent =
            jobNotice(archive.working, archive.message, archive.details, archive.outcome);
    }
    if (auto& notice = archiveContent) {
        std::error_code error;
        // With the error code, exists reports a failed check as false instead of throwing, and the
        // notice then comes without the button.
        if (archive.lastArchive && std::filesystem::exists(*archive.lastArchive, error)) {
            notice->actionTitle = QString::fromUtf8(FileActionText::showArchive);
            // The function and the path are copied, so the button does not depend on the job's
            // later state.
            notice->action = [reveal = reveal_, path = *archive.lastArchive] {
                if (reveal) {
                    reveal(path);
                }
            };
        }
        notice->onDismiss = [jobs = &jobs_] { jobs->dismissArchiveOutcome(); };
        // The content is moved into the view, so its action and dismissal must be set before this.
        archive_ = new NoticeView(std::move(*notice), this);
        archive_->setObjectName(QStringLiteral("archiveNotice"));
        layout()->addWidget(archive_);
    }
    std::optional<NoticeView::Content> compressContent;
    if (compress.askedIn == area_) {
        compressContent =
            jobNotice(compress.working, compress.message, compress.details, compress.outcome);
    }
    if (auto& notice = compressContent) {
        notice->onDismiss = [jobs = &jobs_] { jobs->dismissCompressionOutcome(); };
        compress_ = new NoticeView(std::move(*notice), this);
        compress_->setObjectName(QStringLiteral("compressNotice"));
        layout()->addWidget(compress_);
    }
    // A hidden widget takes no room in the surrounding layout, so an empty banner leaves no gap.
    setVisible(archive_ != nullptr || compress_ != nullptr);
}

} // namespace orvane
