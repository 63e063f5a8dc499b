#pragma once
// The Quarantine screen: a header with what both quarantines hold, a switch between the
// quarantine and the list of all changes, and one action that empties both after a
// confirmation; below it the outcome of the last action asked for here until dismissed, then the
// chosen tab. It reads the system quarantine's list again when it is made (each time its
// section shows) and takes a pending tab request for its section.

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>

class QAbstractButton;
class QVBoxLayout;

namespace orvane {

class AppModel;
class ChangesList;
class QuarantinePanel;
class RefreshScheduler;
class SegmentedPicker;
namespace design {
class NoticeView;
class PageHeader;
} // namespace design

class QuarantineView : public QWidget {
    Q_OBJECT

public:
    explicit QuarantineView(AppModel& model, QWidget* parent = nullptr);

    int tab() const { return tab_; }
    void setTab(int tab);
    design::PageHeader& header() const { return *header_; }
    SegmentedPicker& picker() const { return *picker_; }
    // Null while absent.
    QAbstractButton* emptyButton() const { return empty_; }
    design::NoticeView* resultNotice() const { return result_; }
    QuarantinePanel* panel() const { return panel_; }
    ChangesList* changes() const { return changes_; }
    QMessageBox* dialog() const { return dialog_; }

    void rebuild();

private:
    void showTab();
    void confirmEmptyAll();

    AppModel& model_;
    RefreshScheduler* refresh_;
    design::PageHeader* header_;
    SegmentedPicker* picker_;
    QAbstractButton* empty_ = nullptr;
    QVBoxLayout* resultSlot_;
    QVBoxLayout* tabSlot_;
    design::NoticeView* result_ = nullptr;
    QuarantinePanel* panel_ = nullptr;
    ChangesList* changes_ = nullptr;
    int tab_ = 0;
    QPointer<QMessageBox> dialog_;
};

} // namespace orvane
