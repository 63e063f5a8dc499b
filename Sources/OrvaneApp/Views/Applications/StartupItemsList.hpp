#pragma once
// The "At login" tab: the start-up items and services of the user and of every user, narrowed
// by scope and search, fifty a page, each with a button that switches one of the user's own
// items off or on again and one that moves its file to the quarantine, both after a
// confirmation. Created afresh each time the tab is chosen, so its state starts from scratch.

#include "OrvaneApp/Views/Applications/ApplicationsOperations.hpp"
#include "OrvaneMetrics/Health/StartupItem.hpp"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

class QAbstractButton;
class QVBoxLayout;

namespace orvane {

class AppModel;
class RefreshScheduler;
class SegmentedPicker;
namespace design {
class NoticeView;
class Pager;
class SearchField;
} // namespace design

class StartupItemsList : public QWidget {
    Q_OBJECT

public:
    StartupItemsList(AppModel& model, ApplicationsOperations operations, QWidget* parent = nullptr);

    design::SearchField& searchField() const { return *search_; }
    SegmentedPicker& scopePicker() const { return *scope_; }
    design::Pager& pager() const { return *pager_; }
    // The rows on show, each named "startupRow" with its file as accessible description.
    const std::vector<QWidget*>& rows() const { return rows_; }
    // The empty-list notice, or null.
    design::NoticeView* notice() const { return notice_; }
    int page() const { return page_; }
    QMessageBox* dialog() const { return dialog_; }

    void rebuild();

private:
    QWidget* row(const StartupItem& item);
    void confirmDelete(const StartupItem& item);
    void confirmTurn(const StartupItem& item);

    AppModel& model_;
    ApplicationsOperations operations_;
    RefreshScheduler* refresh_;
    design::SearchField* search_;
    SegmentedPicker* scope_;
    QVBoxLayout* listLayout_;
    design::Pager* pager_;
    design::NoticeView* notice_ = nullptr;
    std::vector<QWidget*> rows_;
    int domainFilter_ = 0;
    std::optional<StartupItem> pendingItem_;
    std::optional<StartupItem> deleteItem_;
    QString query_;
    int page_ = 0;
    QPointer<QMessageBox> dialog_;
};

} // namespace orvane
