#pragma once
// The "Folders" card of the Disk screen: walks the storage index folder by folder from the
// scanned roots, searches it by name, lists the largest files, and shows the listed items as
// a treemap coloured by how safe they are to remove. Navigation and searches are model
// operations; opening an item's details or asking to delete it is handed to the screen.

#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Model/Index/BrowseRow.hpp"
#include "OrvaneApp/Views/Disk/BrowserColumns.hpp"
#include "OrvaneApp/Views/Disk/BrowserRow.hpp"

#include <QPointer>
#include <functional>
#include <span>
#include <string>
#include <vector>

class QAbstractButton;
class QCheckBox;
class QVBoxLayout;

namespace orvane {

class CrumbTrail;

class AppModel;
namespace design {
class Pager;
class SearchField;
class TokenLabel;
class TreemapView;
} // namespace design

class FolderBrowser : public design::Card {
    Q_OBJECT

public:
    FolderBrowser(AppModel& model, std::function<void(const BrowseRow&)> details,
                  std::function<void(const BrowseRow&)> remove, QWidget* parent = nullptr);

    // --- View state -------------------------------------------------------------------------
    const QString& query() const { return query_; }
    bool largeOnly() const { return largeOnly_; }
    bool showTreemap() const { return showTreemap_; }
    int page() const { return page_; }
    // The rows listed now (all pages), in the model's order.
    std::vector<BrowseRow> listed() const;

    // --- Parts, for tests and renders -----------------------------------------------------
    QAbstractButton& upButton() const { return *up_; }
    design::SearchField& searchField() const { return *search_; }
    QCheckBox& largeFilesBox() const { return *large_; }
    QCheckBox& mapBox() const { return *map_; }
    // Null while hidden.
    design::TreemapView* treemap() const;
    // The rows of the page shown, in list order. A row stays the same widget for as long as its
    // item is listed on the page.
    const std::vector<BrowserRow*>& rows() const { return rows_; }
    design::TokenLabel& summaryLabel() const { return *summary_; }
    design::TokenLabel& emptyLabel() const { return *empty_; }
    design::Pager& pager() const { return *pager_; }
    // The trail's buttons: "Scanned roots", then one per crumb.
    const std::vector<QAbstractButton*>& trailButtons() const { return trail_; }
    CrumbTrail& trail() const { return *trailBox_; }

    // Rebuilds now rather than at the next turn of the event loop.
    void rebuild();
    // Chooses page `page`, as the pager does.
    void choosePage(int page);

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuildTrail();
    // Shows `shown` as the page's rows: keeps and updates the rows of items still shown, makes
    // rows for new items, deletes the rest and puts them in the order of `shown`.
    void showPage(std::span<const BrowseRow> shown);
    void tileSelected(const QString& id);

    AppModel& model_;
    std::function<void(const BrowseRow&)> details_;
    std::function<void(const BrowseRow&)> remove_;
    class RefreshScheduler* refresh_;
    QAbstractButton* up_;
    CrumbTrail* trailBox_;
    std::vector<QAbstractButton*> trail_;
    design::SearchField* search_;
    QCheckBox* large_;
    QCheckBox* map_;
    QWidget* summaryRow_;
    design::TokenLabel* summary_;
    QWidget* treemapBlock_;
    design::TreemapView* treemapView_;
    design::TokenLabel* empty_;
    QWidget* list_;
    QVBoxLayout* listLayout_;
    QWidget* columnHeader_ = nullptr;
    BrowserColumns::Shown columns_;
    std::vector<BrowserRow*> rows_;
    // The divider under each row of `rows_`.
    std::vector<QWidget*> dividers_;
    design::Pager* pager_;
    BrowserRowActions rowActions_;

    QString query_;
    bool largeOnly_ = false;
    bool showTreemap_ = true;
    int page_ = 0;
    std::string pageKey_;
    std::string trailKey_;
};

} // namespace orvane
