#pragma once
// The Clean up screen: a page whose header says what the last scan found and what can go,
// with the filter segments and the scan button; under it the notices of the storage state
// and of the last cleanup action, the banner of the archive and compression jobs, and the
// proposal list. It presents the review sheet before anything moves, the confirmation of a
// single proposal that needs the user's own consent, and the confirmation of a developer
// tool's own clean-up command.
//
// Created when its section is chosen, with the filter, search text and category of the launch
// presets; everything else starts empty. All it shows comes from the model, and every change
// goes through a model operation. Each presentation lasts as long as its piece of view state
// is set, and every way of closing it clears that state.

#include "OrvaneApp/Views/Cleanup/CleanupRules.hpp"
#include "OrvaneApp/Views/Cleanup/ProposalList.hpp"
#include "OrvaneStorage/Planner/CleanupProposal.hpp"
#include "OrvaneStorage/Rules/NativeCommandID.hpp"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;

namespace orvane {

class AppModel;
class CleanupReviewSheet;
class RefreshScheduler;
class SegmentedPicker;
namespace design {
class NoticeView;
class Page;
class PageHeader;
} // namespace design

class CleanupView : public QWidget {
    Q_OBJECT

public:
    // With the launch presets of the process environment.
    explicit CleanupView(AppModel& model, QWidget* parent = nullptr);
    // With `presets`, and `reveal` in place of the file manager (tests and renders).
    CleanupView(AppModel& model, const CleanupLaunchPresets& presets,
                std::function<void(const std::string&)> reveal, QWidget* parent = nullptr);

    // --- View state ---------------------------------------------------------------------------
    std::int64_t filter() const { return state_.filter; }
    int page() const { return state_.page; }
    const std::string& query() const { return state_.query; }
    const std::optional<DataCategory>& category() const { return state_.category; }
    bool showReview() const { return showReview_; }
    const std::optional<CleanupProposal>& confirmItem() const { return confirmItem_; }
    const std::optional<NativeCommandID>& nativeCommand() const { return nativeCommand_; }

    // A different filter returns to the first page; so do a new search text and a category
    // choice (also the same one again).
    void setFilter(std::int64_t filter);
    void setQuery(const std::string& query);
    void chooseCategory(std::optional<DataCategory> category);
    void setPage(int page);
    // Presents the individual confirmation, the tool-command confirmation (also the package
    // manager's), the review sheet.
    void askToConfirm(const CleanupProposal& proposal);
    void askToRun(NativeCommandID command);
    void askToCleanPackageDownloads();
    void openReview();

    // --- Parts, for tests and renders -------------------------------------------------------
    design::PageHeader& header() const { return *header_; }
    // Null while not shown.
    SegmentedPicker* filterPicker() const { return picker_; }
    QAbstractButton* scanButton() const;
    design::NoticeView& initErrorNotice() const { return *initError_; }
    design::NoticeView& recoveryNotice() const { return *recovery_; }
    design::NoticeView& lastResultNotice() const { return *lastResult_; }
    ProposalList& list() const { return *list_; }
    QMessageBox* confirmDialog() const { return confirmDialog_; }
    QMessageBox* toolDialog() const { return toolDialog_; }
    CleanupReviewSheet* reviewSheet() const;

    // Rebuilds now rather than at the next turn of the event loop.
    void rebuild();

private:
    void rebuildHeader();

    AppModel& model_;
    std::function<void(const std::string&)> reveal_;
    // Before the list, which reads it from its construction on.
    CleanupViewState state_;
    RefreshScheduler* refresh_;
    design::Page* page_;
    design::PageHeader* header_;
    QWidget* headerControls_;
    SegmentedPicker* picker_ = nullptr;
    std::vector<FilterSegment> segments_;
    QAbstractButton* scan_;
    design::NoticeView* initError_;
    design::NoticeView* recovery_;
    design::NoticeView* lastResult_;
    ProposalList* list_;
    QPointer<QMessageBox> confirmDialog_;
    QPointer<QMessageBox> toolDialog_;
    QPointer<CleanupReviewSheet> review_;

    bool showReview_ = false;
    std::optional<CleanupProposal> confirmItem_;
    std::optional<NativeCommandID> nativeCommand_;
};

} // namespace orvane
