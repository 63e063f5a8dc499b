#pragma once
// The "Left behind" tab: the data that removed applications left in the home folder, largest
// first, with a search, one page of rows at a time, and a confirmation before one item moves to
// the quarantine. Its search text and page last as long as the screen.

#include "OrvaneApp/Views/Applications/ApplicationsOperations.hpp"
#include "OrvaneStorage/Inventory/OwnershipGraph.hpp"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace orvane {

class AppModel;
class LeftoverRow;
class RefreshScheduler;
namespace design {
class Pager;
class SearchField;
class TokenLabel;
} // namespace design

class LeftoversView : public QWidget {
    Q_OBJECT

public:
    LeftoversView(AppModel& model, ApplicationsOperations operations, QWidget* parent = nullptr);

    // Where "Show in the file manager" goes; the desktop's file manager by default.
    void setReveal(std::function<void(const std::string&)> reveal) { reveal_ = std::move(reveal); }

    design::SearchField& searchField() const { return *search_; }
    design::Pager& pager() const { return *pager_; }
    const std::vector<LeftoverRow*>& rows() const { return rows_; }
    QString summaryText() const;
    // The "nothing matches" line, empty while rows show.
    QString nothingText() const;
    int page() const { return page_; }
    // The open confirmation, or null.
    QMessageBox* dialog() const { return dialog_; }
    const std::optional<OrphanCandidate>& confirming() const { return confirm_; }

    // Rebuilds now rather than at the next turn of the event loop.
    void rebuild();

private:
    void confirm(const OrphanCandidate& orphan);

    AppModel& model_;
    ApplicationsOperations operations_;
    std::function<void(const std::string&)> reveal_;
    RefreshScheduler* refresh_;
    design::TokenLabel* summary_;
    design::SearchField* search_;
    design::TokenLabel* nothing_;
    QVBoxLayout* rowsLayout_;
    design::Pager* pager_;
    std::vector<LeftoverRow*> rows_;
    QString query_;
    int page_ = 0;
    std::optional<OrphanCandidate> confirm_;
    QPointer<QMessageBox> dialog_;
};

} // namespace orvane
