#pragma once
// The sheet in which the user looks into one category of the last scan and acts on it: the
// category's clean-up candidates, largest first; any row opens as a folder, whose children
// come from the index, level by level, with a back button. Both levels have a search field,
// pages of 100 rows, per-row actions and bulk actions in the header. The sheet deletes
// nothing itself: removals and compression go through the model.

#include "OrvaneStorage/Planner/CleanupProposal.hpp"
#include "OrvaneStorage/Service/ItemSummary.hpp"

#include <QDialog>
#include <QMessageBox>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QAbstractButton;

class QVBoxLayout;

namespace orvane {

class AppModel;
class ItemLine;
class RefreshScheduler;
namespace design {
class Pager;
class SearchField;
class TokenLabel;
} // namespace design

class CategorySheet : public QDialog {
    Q_OBJECT

public:
    // An opened folder and its own size on disk, when known.
    struct Folder {
        std::string path;
        std::optional<std::int64_t> bytes;
    };
    // A removal waiting for the user's confirmation.
    struct PendingDelete {
        std::string object;
        std::int64_t bytes = 0;
        std::function<void()> run;
    };

    CategorySheet(AppModel& model, DataCategory category, QWidget* parent = nullptr);
    // With `reveal` in place of the file manager (tests).
    CategorySheet(AppModel& model, DataCategory category,
                  std::function<void(const std::string&)> reveal, QWidget* parent = nullptr);

    // Asks the model for the category's candidates; they show when they arrive.
    void load();
    // Shows `items` as the category's candidates (what `load` does with the answer).
    void showItems(std::vector<CleanupProposal> items);
    // Opens a folder, as a row does, and asks the model for its children.
    void openFolder(Folder folder);
    // Shows `children` as those of `folder` when it is still the open folder; a late answer
    // for a folder the user has left is dropped.
    void showChildren(const std::string& folder, std::vector<ItemSummary> children);
    // Goes back one level.
    void back();

    // --- State and parts, for tests and renders --------------------------------------------
    DataCategory category() const { return category_; }
    const std::vector<Folder>& trail() const { return trail_; }
    const std::optional<std::vector<CleanupProposal>>& items() const { return items_; }
    const std::optional<std::vector<ItemSummary>>& children() const { return children_; }
    int page() const { return page_; }
    const QString& query() const { return query_; }
    const std::optional<PendingDelete>& pending() const { return pending_; }
    design::TokenLabel& titleLabel() const { return *title_; }
    design::TokenLabel& subtitleLabel() const { return *subtitle_; }
    design::SearchField& searchField() const { return *search_; }
    // Null when not shown.
    QAbstractButton* backButton() const { return back_; }
    QAbstractButton* compressButton() const { return compress_; }
    QAbstractButton* deleteButton() const { return delete_; }
    const std::vector<ItemLine*>& lines() const { return lines_; }
    QWidget* notice() const { return notice_; }
    QWidget* progress() const { return progress_; }
    QMessageBox* confirmation() const { return confirmation_; }

    // Rebuilds now rather than at the next turn of the event loop.
    void rebuild();

private:
    void loadChildren();
    void rebuildHeader();
    void rebuildCategoryRows();
    void rebuildFolderRows();
    void clearRows();
    void ask(PendingDelete pending);
    void removeProposal(const CleanupProposal& proposal, bool confirmed);
    std::vector<CleanupProposal> visibleItems() const;
    std::vector<ItemSummary> visibleChildren() const;

    AppModel& model_;
    DataCategory category_;
    std::function<void(const std::string&)> reveal_;
    RefreshScheduler* refresh_;
    QAbstractButton* back_ = nullptr;
    design::TokenLabel* title_;
    design::TokenLabel* subtitle_;
    QWidget* bulk_;
    QAbstractButton* compress_ = nullptr;
    QAbstractButton* delete_ = nullptr;
    design::SearchField* search_;
    QWidget* rowsBox_;
    QVBoxLayout* rows_;
    std::vector<ItemLine*> lines_;
    QWidget* notice_ = nullptr;
    QWidget* progress_ = nullptr;
    design::Pager* pager_;
    QPointer<QMessageBox> confirmation_;

    std::optional<std::vector<CleanupProposal>> items_;
    std::vector<Folder> trail_;
    std::optional<std::vector<ItemSummary>> children_;
    std::optional<PendingDelete> pending_;
    int page_ = 0;
    QString query_;
};

} // namespace orvane
