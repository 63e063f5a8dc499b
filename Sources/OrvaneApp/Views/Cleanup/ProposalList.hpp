#pragma once
// The working part of the Clean up screen: the proposals listed under the screen's filter,
// search text and category, largest first, 50 to a page, one row each; around them the
// notices of a partial scan, of the language model's progress and of who decides, the bar
// that removes every recommended item at once, the notice while attachments are examined,
// the search row, the category tabs, the pager and the developer tools' own clean-ups.
// Before any scan it shows only a card that asks for one.
//
// The screen owns the view state; the list reads it and hands every change back through its
// actions. Rows are kept by proposal id across rebuilds: a rebuild hands a kept row its fresh
// proposal only when it changed, makes rows only for proposals that came onto the page and
// drops the rows that left it.

#include "OrvaneCore/Records/DataCategory.hpp"
#include "OrvaneStorage/Planner/CleanupProposal.hpp"
#include "OrvaneStorage/Rules/NativeCommandID.hpp"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QAbstractButton;
class QVBoxLayout;

namespace orvane {

class AppModel;
class CategoryTabs;
class ProposalRow;
class RecommendedBar;
class ToolCleanupsCard;
namespace design {
class Card;
class NoticeView;
class Pager;
class ProgressPanel;
class SearchField;
class TokenLabel;
} // namespace design

// The Clean up screen's view state that its list reads.
struct CleanupViewState {
    std::int64_t filter = 0;
    int page = 0;
    std::string query;
    std::optional<DataCategory> category;
};

class ProposalList : public QWidget {
    Q_OBJECT

public:
    // What the list asks of its screen.
    struct Actions {
        // A new search text (the screen returns to the first page).
        std::function<void(const std::string&)> setQuery;
        // A category tab, none for "All" (the screen returns to the first page).
        std::function<void(std::optional<DataCategory>)> chooseCategory;
        std::function<void(int)> setPage;
        // A row's proposal needs the individual confirmation.
        std::function<void(const CleanupProposal&)> confirm;
        // A tool's own clean-up command waits for confirmation.
        std::function<void(NativeCommandID)> runTool;
        // "Delete all recommended…": the model has selected them; the review opens.
        std::function<void()> review;
        // Shows an item in the file manager (the rows' reveal button).
        std::function<void(const std::string&)> reveal;
        // The package manager's clean-up of its downloaded package files waits for
        // confirmation.
        std::function<void()> cleanPackageDownloads;
    };

    ProposalList(AppModel& model, const CleanupViewState& state, Actions actions,
                 QWidget* parent = nullptr);

    // Shows the model and the screen's state as they are now.
    void rebuild();

    // --- Parts, for tests, renders and benchmarks -------------------------------------------
    design::Card& scanFirstCard() const { return *scanFirst_; }
    design::NoticeView& partialNotice() const { return *partial_; }
    design::ProgressPanel& progressPanel() const { return *progress_; }
    design::NoticeView& deciderNotice() const { return *decider_; }
    RecommendedBar& recommendedBar() const { return *recommended_; }
    design::NoticeView& attachmentsNotice() const { return *attachments_; }
    design::Card& listCard() const { return *listCard_; }
    design::SearchField& searchField() const { return *search_; }
    QAbstractButton& rebuildButton() const { return *rebuildButton_; }
    // Null until the list first holds a proposal.
    CategoryTabs* categoryTabs() const { return tabs_; }
    design::NoticeView& emptyNotice() const { return *empty_; }
    design::Pager& pager() const { return *pager_; }
    design::TokenLabel& deciderCaption() const { return *caption_; }
    ToolCleanupsCard& toolCard() const { return *tools_; }
    // Holds the tool card; shown whenever the list is.
    QWidget& toolSlot() const { return *toolsSlot_; }
    // The rows of the page shown, in order.
    std::vector<ProposalRow*> rows() const;

private:
    struct Entry {
        QWidget* box;
        ProposalRow* row;
    };
    void placeRows(std::span<const CleanupProposal* const> shown);

    AppModel& model_;
    const CleanupViewState& state_;
    Actions actions_;
    design::Card* scanFirst_;
    design::NoticeView* partial_;
    design::ProgressPanel* progress_;
    design::NoticeView* decider_;
    RecommendedBar* recommended_;
    design::NoticeView* attachments_;
    design::Card* listCard_;
    design::SearchField* search_;
    QAbstractButton* rebuildButton_;
    QWidget* tabsSlot_;
    CategoryTabs* tabs_ = nullptr;
    design::NoticeView* empty_;
    QWidget* rowsBox_;
    QVBoxLayout* rowsLayout_;
    design::Pager* pager_;
    design::TokenLabel* caption_;
    QWidget* toolsSlot_;
    ToolCleanupsCard* tools_;
    // The rows of the page shown, by proposal id, and their order.
    std::map<std::string, Entry> entries_;
    std::vector<std::string> order_;
};

} // namespace orvane
