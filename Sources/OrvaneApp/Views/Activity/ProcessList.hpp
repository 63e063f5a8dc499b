#pragma once
// The process table of the Activity screen: search, "Only mine" and "Show as tree" above a
// header and the page of rows, a pager, the empty notice and the caption. Each snapshot updates
// the rows in place (see `ProcessTableModel`), so the selected process, the page and the
// scroll position stay. A click on a row opens its details; its actions menu limits its CPU,
// offers the policies that may be applied to it and reveals or copies its path. Policies are
// confirmed in a sheet and applied by the model, whose engine checks the process's identity.

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Views/Activity/ProcessListRules.hpp"
#include "OrvaneMetrics/Policies/PolicyKind.hpp"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class QCheckBox;
class QMenu;
class QTableView;

namespace orvane {

class AppModel;
class IconCache;
class PolicyConfirmSheet;
class ProcessDetailSheet;
class ProcessTableHeader;
class ProcessTableModel;
class RefreshScheduler;

namespace design {
class NoticeView;
class Pager;
class SearchField;
class TokenLabel;
} // namespace design

class ProcessList : public design::Card {
    Q_OBJECT

public:
    explicit ProcessList(AppModel& model, QWidget* parent = nullptr);
    ~ProcessList() override;

    const ProcessListOptions& options() const { return options_; }
    int page() const { return page_; }
    // The rows after filter, search, sort or tree, before paging.
    std::size_t visibleCount() const { return visibleCount_; }

    design::SearchField* searchField() const { return search_; }
    QCheckBox* onlyMineBox() const { return onlyMine_; }
    QCheckBox* treeBox() const { return tree_; }
    design::TokenLabel* freshnessLabel() const { return freshness_; }
    ProcessTableHeader* header() const { return header_; }
    QTableView* table() const { return table_; }
    ProcessTableModel& rows() const { return *rows_; }
    design::Pager* pager() const { return pager_; }
    design::NoticeView* emptyNotice() const { return empty_; }

    // The actions menu of the row `row` of the page, built afresh from the model; it deletes
    // itself when closed. The table pops it up under the row's "…"; tests trigger its actions.
    QMenu* actionsMenu(int row);
    // Opens the detail sheet for `process` (a copy of the sample at this moment).
    void showDetail(const ProcessSample& process);
    // Opens the confirmation sheet of `kind` for `process`.
    void requestPolicy(PolicyKind kind, const ProcessSample& process);
    // The sheets while they are open, else null.
    PolicyConfirmSheet* confirmSheet() const;
    ProcessDetailSheet* detailSheet() const;

    // How a path is shown selected in the file manager (the file manager service by default).
    void setReveal(std::function<void(const std::string&)> reveal) { reveal_ = std::move(reveal); }

private:
    void buildControls();
    void buildTable();
    void refresh();
    void popUpMenu(const QModelIndex& index, const QPoint& at);

    AppModel& model_;
    std::unique_ptr<IconCache> icons_;
    ProcessListOptions options_;
    // The search field's text; `options_` holds it as the presenter takes it.
    QString query_;
    int page_ = 0;
    std::size_t visibleCount_ = 0;
    std::function<void(const std::string&)> reveal_;

    design::SearchField* search_;
    QCheckBox* onlyMine_;
    QCheckBox* tree_;
    design::TokenLabel* freshness_;
    ProcessTableHeader* header_;
    QTableView* table_;
    ProcessTableModel* rows_;
    design::Pager* pager_;
    design::NoticeView* empty_;
    QPointer<PolicyConfirmSheet> confirm_;
    QPointer<ProcessDetailSheet> detail_;
    RefreshScheduler* scheduler_;
};

} // namespace orvane
