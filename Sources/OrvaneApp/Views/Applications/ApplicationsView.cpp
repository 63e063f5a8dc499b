/*
 * Keeps the search text, page, tab, selection and open dialogs of the Applications screen and
 * draws it from the app model. User input and model signals ask refresh_ for a rebuild(), which
 * reads the models again and hands plain content to the list and detail widgets; showing the view
 * or changing tab rebuilds directly. Selecting an app requests its dependencies, and the answer
 * feeds both the detail pane and the delete dialog. Removals go through operations_.removeApp, and
 * an app that would not quit comes back through the model as an alert that can repeat the removal
 * by force.
 */
#include "OrvaneApp/Views/Applications/ApplicationsView.hpp"

#include "OrvaneApp/Design/BusyLabel.hpp"
#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/Page.hpp"
#include "OrvaneApp/Design/PageHeader.hpp"
#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsModel.hpp"
#include "OrvaneApp/Views/Applications/AppDetailPane.hpp"
#include "OrvaneApp/Views/Applications/ApplicationsRules.hpp"
#include "OrvaneApp/Views/Applications/ApplicationsText.hpp"
#include "OrvaneApp/Views/Applications/InstalledList.hpp"
#include "OrvaneApp/Views/Applications/LeftoversView.hpp"
#include "OrvaneApp/Views/Applications/StartupItemsList.hpp"
#include "OrvaneApp/Views/Applications/StartupItemsRules.hpp"
#include "OrvaneApp/Views/CancelByDefault.hpp"
#include "OrvaneApp/Views/Cleanup/LastActionBanner.hpp"
#include "OrvaneApp/Views/Cleanup/PagingRules.hpp"
#include "OrvaneApp/Views/QtText.hpp"
#include "OrvaneApp/Views/RefreshScheduler.hpp"
#include "OrvaneApp/Views/SegmentedPicker.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "Platform/SystemFiles.hpp"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

namespace orvane {

using namespace design;

namespace {

// None means the path has no entry in the map, which callers show differently from a measured size
// of 0.
std::optional<std::int64_t> sizeOf(const PathSizes& sizes, const std::string& path) {
    if (const auto found = sizes.find(path); found != sizes.end()) {
        return found->second;
    }
    return std::nullopt;
}

// The leftover count goes through the same removedPaths() filter as the lists, so a tab's number
// drops as soon as an item is moved away, without waiting for a new graph.
std::vector<QString> tabLabels(const AppModel& model) {
    const CleanupRemovals& removals = model.removals();
    const auto& graph = model.apps().graph();
    const std::set<std::string> compressed;
    std::optional<std::int64_t> left;
    // Without a graph or without orphans the label carries no count. If orphans exist but none is
    // visible any more, the count is given as 0.
    if (graph && !graph->orphans.empty()) {
        left = static_cast<std::int64_t>(
            visibleLeftovers(graph.get(), {}, removals.removedPaths(), compressed).visible.size());
    }
    return {toQString(ApplicationsText::installedTab), toQString(leftBehindTabLabel(left)),
            toQString(atLoginTabLabel(startupItemCount(model.systemFacts().startupItems(),
                                                       removals.removedPaths(), compressed)))};
}

} // namespace

ApplicationsView::ApplicationsView(AppModel& model, QWidget* parent)
    : ApplicationsView(model, ApplicationsOperations::of(model), parent) {}

// leftovers_ is built from operations_ and refresh_ from this, so operations_ must be declared
// before leftovers_ in the class: members initialise in declaration order, not in the order
// written here. The widgets made without a parent get one when the layouts below take them in.
ApplicationsView::ApplicationsView(AppModel& model, ApplicationsOperations operations,
                                   QWidget* parent)
    : QWidget(parent), model_(model), operations_(std::move(operations)),
      refresh_(new RefreshScheduler([this] { rebuild(); }, this)), page_(new Page),
      header_(
          new PageHeader(toQString(ApplicationsText::title), toQString(ApplicationsText::reading))),
      picker_(new SegmentedPicker(QStringLiteral("View"), tabLabels(model))),
      banner_(new LastActionBanner(model, ActionArea::apps)), reading_(new Card(std::nullopt, 22)),
      installed_(new QWidget), list_(new InstalledList), detail_(new AppDetailPane),
      leftovers_(new LeftoversView(model, operations_)) {
    setObjectName(QStringLiteral("applicationsView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page_);

    picker_->setObjectName(QStringLiteral("tabPicker"));
    header_->trailing().addWidget(picker_);
    auto& sections = page_->sections();
    sections.addWidget(header_);
    sections.addWidget(banner_);

    reading_->setObjectName(QStringLiteral("readingCard"));
    auto* readingRow = new QHBoxLayout;
    readingRow->addWidget(new BusyLabel(QString()), 0, Qt::AlignVCenter);
    readingRow->addWidget(
        new TokenLabel(toQString(ApplicationsText::readingCard), uiFont(12), Theme::inkSecondary),
        1);
    reading_->content().addLayout(readingRow);
    sections.addWidget(reading_);

    auto* installedRow = new QHBoxLayout(installed_);
    installedRow->setContentsMargins(0, 0, 0, 0);
    installedRow->setSpacing(20);
    installedRow->addWidget(list_, 0, Qt::AlignTop);
    installedRow->addWidget(detail_, 1, Qt::AlignTop);
    sections.addWidget(installed_);
    sections.addWidget(leftovers_);
    // The stretch takes the spare height so the sections stay at the top. It must remain last;
    // chooseTab() inserts the startup list just after leftovers_, which is ahead of it.
    sections.addStretch(1);

    connect(picker_, &SegmentedPicker::chosen, this, &ApplicationsView::chooseTab);
    // A new query can leave fewer pages than before, so the list goes back to the first one.
    connect(list_, &InstalledList::queryEdited, this, [this](const QString& query) {
        query_ = query;
        appPage_ = 0;
        refresh_->schedule();
    });
    connect(list_, &InstalledList::systemToggled, this, [this](bool on) {
        showSystem_ = on;
        appPage_ = 0;
        refresh_->schedule();
    });
    connect(list_, &InstalledList::pageChosen, this, [this](int page) {
        appPage_ = page;
        refresh_->schedule();
    });
    // The index counts within the shown page, so it is offset by the page's start: with a start of
    // 100, index 3 selects shown[103]. The list is computed afresh here and may have shrunk since
    // the rows were drawn, hence the check against the page's end.
    connect(list_, &InstalledList::rowClicked, this, [this](int index) {
        const auto shown = apps();
        const auto bounds = pageBounds(shown.size(), appPage_, ApplicationsText::installedPageSize);
        const auto at = bounds.start + static_cast<std::size_t>(index);
        if (at < bounds.end) {
            select(shown[at]);
        }
    });
    connect(detail_, &AppDetailPane::deleteRequested, this, [this] {
        if (selected_) {
            confirmDelete(*selected_);
        }
    });
    // What was moved away leaves the lists; the rows show a removal under way and why an item
    // stayed.
    for (const auto change :
         {&CleanupRemovals::removedPathsDidChange, &CleanupRemovals::removingPathsDidChange,
          &CleanupRemovals::rowProblemsDidChange}) {
        refresh_->follow(&model_.removals(), change);
    }
    refresh_->follow(&model_.actionGate(), &ActionGate::workingDidChange);
    refresh_->follow(&model_.apps(), &AppsModel::graphDidChange);
    refresh_->follow(&model_.apps(), &AppsModel::pathSizesDidChange);
    refresh_->follow(&model_.apps(), &AppsModel::appLastUsedDidChange);
    refresh_->follow(&model_.apps(), &AppsModel::quittingAppsDidChange);
    refresh_->follow(&model_.apps(), &AppsModel::appWouldNotQuitDidChange);
    refresh_->follow(&model_.systemFacts(), &SystemFactsModel::startupItemsDidChange);
    refresh_->follow(&model_.live(), &LiveModel::snapshotDidChange);
    // Fills the widgets once at construction; later changes arrive through the signals followed
    // above.
    rebuild();
}

// The filtered list behind the rows, the row clicks and the automatic selection. All three must
// use this method, or a clicked index would point at a different app from the one drawn.
std::vector<InstalledApp> ApplicationsView::apps() const {
    const auto& area = model_.apps();
    if (!area.graph()) {
        return {};
    }
    return installedApps(area.graph()->apps, query_.toStdString(), showSystem_, area.pathSizes(),
                         platform::SystemFiles::exists);
}

// The figures are given neither the query nor the system switch, so the sentence does not change
// while someone filters the list. A missing graph is passed on as null.
QString ApplicationsView::status() const {
    const auto& area = model_.apps();
    return toQString(applicationsStatus(applicationsFigures(area.graph().get(), area.pathSizes(),
                                                            platform::SystemFiles::exists,
                                                            model_.removals().removedPaths(), {})));
}

void ApplicationsView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.apps().loadGraph(false);
    model_.apps().refreshPathSizes();
    // A tab asked for from elsewhere is acknowledged before it is opened, so the same request does
    // not pull the user back to that tab at the next showing.
    if (const auto tab = requestedTab(model_.tabRequest())) {
        model_.tabRequestTaken();
        chooseTab(*tab);
    }
    // Forgets the last automatic selection, so the rebuild below may pick a first app again even
    // though the number of apps is unchanged.
    selectionRunFor_.reset();
    rebuild();
}

// Tab 0 is the installed list, 2 the startup items, and any other value shows the leftovers. The
// startup list exists only while its tab is open, so startup_ is null on the other tabs and must
// be checked before use.
void ApplicationsView::chooseTab(int tab) {
    tab_ = tab;
    if (tab_ == 2 && startup_ == nullptr) {
        startup_ = new StartupItemsList(model_, operations_);
        // Below the banner, where the tab bodies go.
        page_->sections().insertWidget(page_->sections().indexOf(leftovers_) + 1, startup_);
    } else if (tab_ != 2 && startup_ != nullptr) {
        delete startup_;
        startup_ = nullptr;
    }
    rebuild();
}

// Clears the old dependencies and redraws the pane before asking for new ones, so one app's data
// is never shown under another's name. loadingDeps_ is set before the request so that an answer
// given at once can still end the loading state.
void ApplicationsView::select(const InstalledApp& app) {
    selected_ = app;
    deps_.reset();
    loadingDeps_ = true;
    updateDetail();
    QPointer<ApplicationsView> self(this);
    // The answer may come after the view is gone or another app is selected. The QPointer covers
    // the first case and the copied bundleID the second; a late answer for the earlier app is
    // dropped.
    operations_.appDependencies(
        app.bundleID, [self, bundleID = app.bundleID](std::optional<AppDependencies> answer) {
            if (!self || !self->selected_ || self->selected_->bundleID != bundleID) {
                return;
            }
            self->deps_ = std::move(answer);
            self->loadingDeps_ = false;
            self->refresh_->schedule();
        });
    // Not at once: a click on a row selects, and the rebuild replaces the rows.
    refresh_->schedule();
}

// Tries once for each change in the graph's app count. When 80 apps arrive after a count of 0 the
// first shown app is selected; if the selection is then cleared while the count stays 80, nothing
// is picked in its place. An empty selectionRunFor_ equals no count, so a reset allows another
// try.
void ApplicationsView::selectFirstIfNone() {
    const auto& graph = model_.apps().graph();
    const std::size_t count = graph ? graph->apps.size() : 0;
    if (selectionRunFor_ == count) {
        return;
    }
    selectionRunFor_ = count;
    if (!selected_ && tab_ == 0) {
        if (const auto shown = apps(); !shown.empty()) {
            select(shown.front());
        }
    }
}

void ApplicationsView::rebuild() {
    const CleanupRemovals& removals = model_.removals();
    const auto& area = model_.apps();
    header_->subtitleLabel()->setText(status());
    picker_->setLabels(tabLabels(model_));
    // tab_ can change without a click on the picker, as when showEvent() takes a tab request, so
    // the picker is set from it.
    picker_->setCurrent(tab_);

    const bool hasGraph = area.graph() != nullptr;
    // The startup tab draws on the system facts rather than the graph, so it does not wait behind
    // the reading card.
    reading_->setVisible(tab_ != 2 && !hasGraph);
    installed_->setVisible(tab_ == 0 && hasGraph);
    leftovers_->setVisible(tab_ != 0 && tab_ != 2 && hasGraph);
    if (startup_ != nullptr) {
        startup_->setVisible(tab_ == 2);
    }

    if (hasGraph && tab_ == 0) {
        const auto shown = apps();
        std::vector<AppRowContent> rows;
        // Rows are made for the current page only; the full count goes to show() separately.
        for (const auto& app : page(std::span<const InstalledApp>(shown), appPage_,
                                    ApplicationsText::installedPageSize)) {
            AppRowContent row;
            row.name = app.name;
            row.iconPath = app.path;
            row.subtitle = appSubtitle(app, area.describe(app));
            // Selection is matched by bundleID, while removal, quitting, problems and sizes are
            // looked up by path.
            row.selected = selected_ && selected_->bundleID == app.bundleID;
            row.removing = removals.removingPaths().contains(app.path);
            row.quitting = area.quittingApps().contains(app.path);
            row.busyText = removingText(app, row.quitting);
            row.notRemoved = removals.rowProblems().contains(app.path);
            row.signatureBadge = signatureLine(app.signature.status);
            // An unmeasured app gets no size text, and a negative size is shown as 0 bytes.
            if (const auto size = sizeOf(area.pathSizes(), app.path)) {
                row.size = Format::bytes(std::max<std::int64_t>(*size, 0));
            }
            rows.push_back(std::move(row));
        }
        list_->show(rows, static_cast<int>(shown.size()), appPage_);
        updateDetail();
    }
    // Comes after the rows are drawn: a selection made here schedules another rebuild, which then
    // marks the selected row.
    selectFirstIfNone();
    // The model's request stays set until the alert finishes, and rebuilds can run meanwhile;
    // wouldNotQuit_ keeps them from opening a second alert.
    if (area.appWouldNotQuit() && !wouldNotQuit_) {
        showWouldNotQuit();
    }
}

// Called by rebuild() and also straight from select(), so it takes its input from the members and
// models, not from a rebuild in progress.
void ApplicationsView::updateDetail() {
    const CleanupRemovals& removals = model_.removals();
    const auto& area = model_.apps();
    AppDetailInputs inputs;
    inputs.selected = selected_;
    inputs.deps = deps_;
    inputs.loadingDeps = loadingDeps_;
    inputs.working = model_.actionGate().working();
    inputs.home = operations_.home;
    // An empty removeApp means this view cannot delete; the pane is then given the reason.
    if (!operations_.removeApp) {
        inputs.deleteUnavailable = ApplicationsOperationsText::unavailable;
    }
    if (selected_) {
        const InstalledApp& app = *selected_;
        inputs.description = area.describe(app);
        inputs.removing = removals.removingPaths().contains(app.path);
        inputs.quitting = area.quittingApps().contains(app.path);
        inputs.measuredBytes = sizeOf(area.pathSizes(), app.path);
        inputs.problems =
            appProblemLines(app, dependencyPaths(deps_, operations_.home), removals.rowProblems());
        if (deps_) {
            for (const auto& item : deps_->items) {
                if (item.shared) {
                    inputs.sharedNames[item.path] =
                        sharedNames(item.sharedWith, area.graph().get());
                }
            }
        }
    }
    detail_->show(inputs);
}

// The dialog opens without blocking, so this returns while it is still up. The handlers therefore
// capture app and data by value: app may refer to selected_, which they reset, and the data
// removed stays the set counted on the button even if deps_ changes meanwhile.
void ApplicationsView::confirmDelete(const InstalledApp& app) {
    confirmApp_ = app;
    const auto data = dataToDeleteWith(app, deps_, operations_.home);
    auto* dialog = new QMessageBox(this);
    dialog->setObjectName(QStringLiteral("deleteAppDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setText(toQString(deleteAppTitle(app)));
    dialog->setInformativeText(
        toQString(deleteAppMessage(app, sizeOf(model_.apps().pathSizes(), app.path))));
    dialog->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // This branch returns before any removal button is added, so removeApp cannot be reached from
    // this form of the dialog.
    if (removedByItsManager(app)) {
        // Nothing here removes a package: the dialog hands over the command.
        auto* copy =
            dialog->addButton(toQString(ApplicationsText::copyCommand), QMessageBox::AcceptRole);
        copy->setObjectName(QStringLiteral("copyCommand"));
        connect(copy, &QAbstractButton::clicked, this, [app] {
            QGuiApplication::clipboard()->setText(toQString(appRemovalCommand(app).value_or("")));
        });
        dialog->addButton(toQString(ApplicationsText::close), QMessageBox::RejectRole)
            ->setObjectName(QStringLiteral("cancel"));
        connect(dialog, &QDialog::finished, this, [this] { confirmApp_.reset(); });
        deleteDialog_ = dialog;
        dialog->open();
        return;
    }
    auto* appOnly = dialog->addButton(toQString(deleteAppOnlyLabel(app)), QMessageBox::AcceptRole);
    appOnly->setObjectName(QStringLiteral("deleteAppOnly"));
    // The last argument asks for no forced quit; only the alert in showWouldNotQuit() passes true.
    // The selection is dropped right away, without waiting for the removal's result.
    connect(appOnly, &QAbstractButton::clicked, this, [this, app] {
        if (operations_.removeApp) {
            operations_.removeApp(app, {}, false);
        }
        selected_.reset();
        refresh_->schedule();
    });
    if (!data.empty()) {
        auto* withData = dialog->addButton(toQString(deleteWithDataLabel(app, data.size())),
                                           QMessageBox::AcceptRole);
        withData->setObjectName(QStringLiteral("deleteWithData"));
        connect(withData, &QAbstractButton::clicked, this, [this, app, data] {
            if (operations_.removeApp) {
                operations_.removeApp(app, data, false);
            }
            selected_.reset();
            refresh_->schedule();
        });
    }
    addCancelByDefault(*dialog, toQString(ApplicationsText::cancel));
    // Must follow addCancelByDefault(), because the default button set last is the one Return
    // presses.
    if (deleteAppDefault(app) == DeleteAppDefault::appOnly) {
        dialog->setDefaultButton(appOnly);
    }
    // finished is emitted however the dialog is closed, so confirmApp_ does not outlive it.
    connect(dialog, &QDialog::finished, this, [this] { confirmApp_.reset(); });
    deleteDialog_ = dialog;
    dialog->open();
}

// The caller must have checked that appWouldNotQuit() holds a value. It is copied because the
// model's own is dismissed when the alert finishes, while the force button still needs the app and
// its data paths.
void ApplicationsView::showWouldNotQuit() {
    const auto pending = *model_.apps().appWouldNotQuit();
    auto* alert = new QMessageBox(this);
    alert->setObjectName(QStringLiteral("wouldNotQuitAlert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    alert->setText(toQString(wouldNotQuitTitle(pending.app.name)));
    alert->setInformativeText(toQString(wouldNotQuitMessage(pending.app.name)));
    auto* force = alert->addButton(toQString(ApplicationsText::forceQuitAndDelete),
                                   QMessageBox::DestructiveRole);
    force->setObjectName(QStringLiteral("forceQuit"));
    // Forcing loses what the application had not saved: Return cancels.
    auto* cancel = addCancelByDefault(*alert, toQString(ApplicationsText::cancel));
    // Repeats the removal with the data paths chosen the first time, now forcing the quit.
    connect(force, &QAbstractButton::clicked, this, [this, pending] {
        if (operations_.removeApp) {
            operations_.removeApp(pending.app, pending.dataPaths, true);
        }
    });
    connect(cancel, &QAbstractButton::clicked, this,
            [this] { model_.outcomes().dismiss(ActionArea::apps); });
    // Runs for either button and for closing the alert; without it the next rebuild would find the
    // request still set and show the alert again.
    connect(alert, &QDialog::finished, this, [this] { model_.apps().dismissWouldNotQuit(); });
    wouldNotQuit_ = alert;
    alert->open();
}

} // namespace orvane
