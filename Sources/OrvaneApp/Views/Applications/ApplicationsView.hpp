#pragma once
// The Applications screen: the installed applications with the selected one's details, the
// data removed applications left behind, and the start-up items, in three tabs under a status
// sentence. Created when its section is chosen and discarded with all its state when another
// one is; everything it shows comes from the model, and every change goes through the model.

#include "OrvaneApp/Views/Applications/ApplicationsOperations.hpp"
#include "OrvaneStorage/Inventory/InstalledApp.hpp"
#include "OrvaneStorage/Service/AppDependencies.hpp"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <vector>

namespace orvane {

class AppDetailPane;
class AppModel;
class InstalledList;
class LastActionBanner;
class LeftoversView;
class RefreshScheduler;
class SegmentedPicker;
class StartupItemsList;
namespace design {
class Card;
class Page;
class PageHeader;
} // namespace design

class ApplicationsView : public QWidget {
    Q_OBJECT

public:
    explicit ApplicationsView(AppModel& model, QWidget* parent = nullptr);
    // With the operations given in place of the model's (renders).
    ApplicationsView(AppModel& model, ApplicationsOperations operations, QWidget* parent = nullptr);

    // --- State, as the user left it ---------------------------------------------------------
    int tab() const { return tab_; }
    const std::optional<InstalledApp>& selected() const { return selected_; }
    const std::optional<AppDependencies>& deps() const { return deps_; }
    bool loadingDeps() const { return loadingDeps_; }
    // The installed list as filtered and ordered now.
    std::vector<InstalledApp> apps() const;
    QString status() const;

    // Selects `app` and loads its data elsewhere; a late answer for an earlier selection is
    // dropped.
    void select(const InstalledApp& app);
    // Chooses a tab, as the picker does.
    void chooseTab(int tab);

    // --- Parts, for tests and renders -------------------------------------------------------
    design::PageHeader& header() const { return *header_; }
    SegmentedPicker& tabPicker() const { return *picker_; }
    InstalledList& installedList() const { return *list_; }
    AppDetailPane& detailPane() const { return *detail_; }
    LeftoversView& leftovers() const { return *leftovers_; }
    // Null unless the "At login" tab is on show.
    StartupItemsList* startupItems() const { return startup_; }
    design::Card& readingCard() const { return *reading_; }
    // The open delete dialog or would-not-quit alert, or null.
    QMessageBox* deleteDialog() const { return deleteDialog_; }
    QMessageBox* wouldNotQuitAlert() const { return wouldNotQuit_; }

    // Rebuilds now rather than at the next turn of the event loop.
    void rebuild();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void selectFirstIfNone();
    void confirmDelete(const InstalledApp& app);
    void showWouldNotQuit();
    void updateDetail();

    AppModel& model_;
    ApplicationsOperations operations_;
    RefreshScheduler* refresh_;
    design::Page* page_;
    design::PageHeader* header_;
    SegmentedPicker* picker_;
    LastActionBanner* banner_;
    design::Card* reading_;
    QWidget* installed_;
    InstalledList* list_;
    AppDetailPane* detail_;
    LeftoversView* leftovers_;
    StartupItemsList* startup_ = nullptr;
    QPointer<QMessageBox> deleteDialog_;
    QPointer<QMessageBox> wouldNotQuit_;

    QString query_;
    bool showSystem_ = false;
    int tab_ = 0;
    std::optional<InstalledApp> selected_;
    std::optional<AppDependencies> deps_;
    bool loadingDeps_ = false;
    std::optional<InstalledApp> confirmApp_;
    int appPage_ = 0;
    // The number of applications the selection task last ran for; none before its first run.
    std::optional<std::size_t> selectionRunFor_;
};

} // namespace orvane
