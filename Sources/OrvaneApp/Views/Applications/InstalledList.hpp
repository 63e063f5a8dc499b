#pragma once
// The left column of the Installed tab: a card with a search field, the "System apps" toggle,
// the count line, one page of application rows and the pager. It shows what the screen gives it
// and reports the user's edits; the query, toggle, page and selection are the screen's.

#include "OrvaneApp/Views/Applications/AppRow.hpp"

#include <QWidget>
#include <memory>
#include <vector>

class QCheckBox;
class QVBoxLayout;

namespace orvane {

namespace design {
class Card;
class Pager;
class SearchField;
class TokenLabel;
} // namespace design

class InstalledList : public QWidget {
    Q_OBJECT

public:
    // The list takes its full width when the window has room and gives some up to the detail
    // pane in a small window.
    static constexpr int width = 360;
    static constexpr int narrowestWidth = 280;

    explicit InstalledList(QWidget* parent = nullptr);
    ~InstalledList() override;

    QSize sizeHint() const override;

    // Shows `rows` (one page, in order) out of `total` applications on page `page`.
    void show(const std::vector<AppRowContent>& rows, int total, int page);

    design::SearchField& searchField() const { return *search_; }
    QCheckBox& systemToggle() const { return *system_; }
    design::Pager& pager() const { return *pager_; }
    const std::vector<AppRow*>& rows() const { return rows_; }
    QString countText() const;

signals:
    void queryEdited(const QString& query);
    void systemToggled(bool on);
    void pageChosen(int page);
    // The row at `index` of the page was clicked.
    void rowClicked(int index);

private:
    design::Card* card_;
    design::SearchField* search_;
    QCheckBox* system_;
    design::TokenLabel* count_;
    QVBoxLayout* rowsLayout_;
    design::Pager* pager_;
    std::vector<AppRow*> rows_;
    std::unique_ptr<IconCache> icons_;
};

} // namespace orvane
