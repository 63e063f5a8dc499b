/*
 * Drives the widgets of the Applications screen, its start-up list and the last-action banner over
 * an AppModel that reads a home folder written for each test. A test changes the model or clicks a
 * widget, calls `settle` so that background work and queued events are finished, and then reads
 * the widgets again. State that a test cannot reach by clicking is set through `inject`. Where a
 * test must see what would be removed, it puts recording lambdas into ApplicationsOperations, and
 * those must outlive the view that calls them.
 */
#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/ElidedLabel.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/PageHeader.hpp"
#include "OrvaneApp/Design/Pager.hpp"
#include "OrvaneApp/Design/PlainSymbolButton.hpp"
#include "OrvaneApp/Design/SearchField.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Apps/AppsStateInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovalsInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupStateInjection.hpp"
#include "OrvaneApp/Model/Shell/ActionGateInjection.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsInjection.hpp"
#include "OrvaneApp/Views/Applications/AppDetailPane.hpp"
#include "OrvaneApp/Views/Applications/ApplicationsView.hpp"
#include "OrvaneApp/Views/Applications/InstalledList.hpp"
#include "OrvaneApp/Views/Applications/LeftoverRow.hpp"
#include "OrvaneApp/Views/Applications/LeftoversView.hpp"
#include "OrvaneApp/Views/Applications/StartupItemsList.hpp"
#include "OrvaneApp/Views/Cleanup/LastActionBanner.hpp"
#include "OrvaneApp/Views/SegmentedPicker.hpp"
#include "OrvaneApp/Views/Shell/SectionView.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/BackgroundWork.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::AppModelFixture;
namespace fs = std::filesystem;

// The Applications screen over the real model of a fixture home: desktop entries of two
// applications of one maker, and the cache of an application that is gone.
class ApplicationsViews : public ::testing::Test {
protected:
    // Runs before the test body first asks for the model, so the files are in place when the
    // inventory is read. org.removed.App gets a cache but no desktop entry, and that is what makes
    // it a leftover.
    void SetUp() override {
        entry("org.acme.Editor", "Acme Editor");
        entry("org.acme.Viewer", "Acme Viewer");
        const fs::path cache = home() / ".cache/org.removed.App";
        fs::create_directories(cache);
        std::ofstream(cache / "blob") << "cached";
    }

    fs::path home() const { return fixture.folder.path() / "home"; }
    // The model's sets of removed and busy paths hold absolute paths as strings, so tests build
    // their keys with this.
    std::string inHome(const std::string& relative) const { return (home() / relative).string(); }
    AppModel& model() { return fixture.model(); }

    // Each entry starts a program of the user's own, which Kestrin may move; a program of a
    // package would be left to the package manager.
    void entry(const std::string& id, const std::string& name) const {
        const fs::path folder = home() / ".local/share/applications";
        const fs::path program = home() / ".local/opt" / id / "run";
        // Does nothing when the folder is already there, so `entry` can be called once for each
        // application.
        fs::create_directories(folder);
        fs::create_directories(program.parent_path());
        // The unnamed stream is closed at the end of the statement, so the script is fully written
        // before its permissions change. A file created this way is not executable, hence the next
        // line.
        std::ofstream(program) << "#!/bin/sh\n";
        fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
        std::ofstream(folder / (id + ".desktop"))
            << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << program.string()
            << "\n";
    }

    // Shows `view` and lets the inventory it asks for arrive.
    static void showAndSettle(QWidget& view) {
        // The size is set before showing, so the first layout already uses it.
        view.resize(1200, 900);
        view.show();
        settle();
    }
    // Needed after each change and before the checks that depend on it. Background work has to
    // finish first, because its results reach the widgets through the event queue. The second pass
    // handles events that were queued while the first one ran.
    static void settle() {
        testing::finishBackgroundWork();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    static std::vector<std::string> rowNames(const InstalledList& list) {
        std::vector<std::string> names;
        for (const auto* row : list.rows()) {
            names.push_back(row->content().name);
        }
        return names;
    }

    // GoogleTest makes a new test object for each test, so each one starts with its own model and
    // home and sees no changes made by another.
    AppModelFixture fixture;
};

TEST_F(ApplicationsViews, TheSectionShowsTheScreenAndItReadsTheInventory) {
    SectionView section(model());
    // The section view already exists when the section changes, so this also checks that it
    // follows the model. The screen can be asked for only afterwards.
    model().setSection(AppSection::apps);
    auto* view = qobject_cast<ApplicationsView*>(section.screen());
    ASSERT_NE(view, nullptr);
    // Nothing has been shown or settled yet, so there is no inventory: the status says it is
    // reading and the tab has no count.
    EXPECT_EQ(view->status(), QStringLiteral("Reading the installed apps…"));
    EXPECT_EQ(view->tabPicker().segment(1)->text(), QStringLiteral("Left behind"));

    showAndSettle(section);
    ASSERT_TRUE(model().apps().graph() != nullptr);
    // Just the end of the sentence is compared, so the test does not depend on how many apps the
    // inventory counted or how large they are.
    EXPECT_TRUE(view->status().endsWith(QStringLiteral(" Removed apps left 1 item behind.")))
        << view->status().toStdString();
    EXPECT_EQ(view->tabPicker().segment(1)->text(), QStringLiteral("Left behind 1"));
    EXPECT_TRUE(view->readingCard().isHidden());
    ASSERT_TRUE(view->selected().has_value()) << "the first application is chosen";
    EXPECT_FALSE(view->loadingDeps()) << "without a storage service the answer is none at once";

    // Narrows the list to the two entries of the fixture, so the row indexes below are certain
    // whatever else the inventory holds. The capitals show that case is ignored.
    view->installedList().searchField().setText(QStringLiteral("ACME"));
    settle();
    EXPECT_EQ(rowNames(view->installedList()),
              (std::vector<std::string>{"Acme Editor", "Acme Viewer"}));
    EXPECT_EQ(view->installedList().countText(), QStringLiteral("2 apps"));
    // Row 1 is Acme Viewer. The click has to reach the screen's selection as well as the row's own
    // highlight, and both are checked.
    QTest::mouseClick(view->installedList().rows().at(1), Qt::LeftButton);
    settle();
    EXPECT_EQ(view->selected()->bundleID, "org.acme.Viewer");
    EXPECT_TRUE(view->installedList().rows().at(1)->content().selected);
    EXPECT_EQ(view->installedList().rows().at(1)->content().signatureBadge,
              std::optional<std::string>("unsigned"))
        << "a program that no package, remote or store installed has nobody to vouch for it";

    // Asked for after the selection changed, so that it is the button for the app that is now
    // shown.
    auto* remove = view->detailPane().deleteButton();
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->isEnabled()) << "the screen removes through the model";
    EXPECT_NE(remove->toolTip(), QStringLiteral("Removing is not available in this version."));
    EXPECT_NE(view->detailPane().findChild<QWidget*>(QStringLiteral("factsCard")), nullptr);
}

TEST_F(ApplicationsViews, LeftoversListTheGoneApplicationsDataUntilItIsRemoved) {
    // Has to be set before the view is made and shown: the view takes the request, opens that tab
    // and clears it.
    model().setTabRequest(TabRequest{AppSection::apps, 1});
    auto operations = ApplicationsOperations::of(model());
    // The home that a tilde stands for. The row shows "~/.cache/org.removed.App", while revealing
    // it passes the full path below this folder.
    operations.home = home().string();
    ApplicationsView view(model(), operations);
    std::vector<std::string> revealed;
    // Records the path in place of opening it, so the click has no effect outside the test.
    view.leftovers().setReveal([&](const std::string& path) { revealed.push_back(path); });
    showAndSettle(view);
    EXPECT_EQ(view.tab(), 1);
    EXPECT_FALSE(model().tabRequest().has_value()) << "the screen consumed its request";
    ASSERT_TRUE(view.leftovers().isVisible());
    EXPECT_FALSE(view.installedList().isVisible());

    auto& leftovers = view.leftovers();
    ASSERT_EQ(leftovers.rows().size(), 1u);
    const auto& row = leftovers.rows().front()->content();
    // From org.removed.App only the middle part is used, with a capital: a last part that merely
    // names the kind of program makes no useful name.
    EXPECT_EQ(row.name, "Removed");
    EXPECT_EQ(row.relation, "Caches");
    EXPECT_EQ(row.riskLabel, "No risk");
    EXPECT_EQ(row.location, "~/.cache/org.removed.App");
    EXPECT_TRUE(leftovers.summaryText().startsWith(QStringLiteral("1 item, ")));
    QTest::mouseClick(leftovers.rows().front()->revealButton(), Qt::LeftButton);
    EXPECT_EQ(revealed, (std::vector<std::string>{inHome(".cache/org.removed.App")}))
        << "look-ups use the absolute path";

    // The identifier has a dot where the query has a space, so looking for the query as one phrase
    // in the path would find nothing.
    leftovers.searchField().setText(QStringLiteral("removed app"));
    settle();
    EXPECT_EQ(leftovers.rows().size(), 1u) << "both words occur in the path and the name";
    leftovers.searchField().setText(QStringLiteral("nothing"));
    settle();
    EXPECT_TRUE(leftovers.rows().empty());
    EXPECT_EQ(leftovers.nothingText(), QStringLiteral("Nothing matches “nothing”."));

    // Once the folder holding it is in the quarantine the item is gone everywhere.
    inject(model().removals()).mutateRemovedPaths([&](std::set<std::string>& removed) {
        // The folder above the item is added and not the item's own path, so the row can only
        // disappear if removed folders cover what lies inside them.
        removed.insert(inHome(".cache"));
    });
    // The last search already emptied the list. Without clearing it, the empty list below would
    // prove nothing about the removal.
    leftovers.searchField().setText(QString());
    settle();
    EXPECT_TRUE(leftovers.rows().empty());
    EXPECT_EQ(leftovers.nothingText(), QStringLiteral("None found."));
    // The count on the tab and the sentence in the status must follow the same removal. The tab
    // keeps a 0, while the sentence is left out entirely.
    EXPECT_EQ(view.tabPicker().segment(1)->text(), QStringLiteral("Left behind 0"));
    EXPECT_FALSE(view.status().contains(QStringLiteral("Removed apps left")));
}

// A row's wrapped lines are laid out at the row's own width, at the smallest window's and at a
// wide one: each line takes most of the row and exactly the height its text needs there, so
// no text is cut and no gap opens under it.
TEST_F(ApplicationsViews, LeftoverLinesTakeTheRowsWidthAndTheHeightTheyNeedThere) {
    model().setTabRequest(TabRequest{AppSection::apps, 1});
    auto operations = ApplicationsOperations::of(model());
    operations.home = home().string();
    ApplicationsView view(model(), operations);
    showAndSettle(view);
    for (const int width : {720, 1200}) {
        view.resize(width, 900);
        settle();
        // Stops the test here if the row is missing, because the next line takes the first element
        // and that is undefined for an empty list.
        ASSERT_EQ(view.leftovers().rows().size(), 1u);
        const LeftoverRow& row = *view.leftovers().rows().front();
        int wrapped = 0;
        for (const QLabel* line : row.findChildren<QLabel*>()) {
            // Labels on one line or without text have no wrapped height to compare.
            if (!line->wordWrap() || line->text().isEmpty()) {
                continue;
            }
            ++wrapped;
            const std::string text = line->text().toStdString();
            EXPECT_GT(line->width(), row.width() / 2) << width << ": " << text;
            EXPECT_EQ(line->height(), line->heightForWidth(line->width())) << width << ": " << text;
        }
        // Without this the loop would pass even if it had found no wrapped label to measure.
        EXPECT_GE(wrapped, 2) << "the explanation and the verdict";
    }
}

TEST_F(ApplicationsViews, ARequestForAnotherSectionIsLeftAlone) {
    // The request has to stay in the model so that the other section can still take it. Clearing
    // it here would lose the tab the user asked for.
    model().setTabRequest(TabRequest{AppSection::activity, 1});
    ApplicationsView view(model());
    showAndSettle(view);
    EXPECT_EQ(view.tab(), 0);
    EXPECT_TRUE(model().tabRequest().has_value());
}

TEST_F(ApplicationsViews, DeletingOffersOnlyTheAppsOwnSureDataAndDropsLateAnswers) {
    // Keeps each answer callback under its bundle ID, so the test decides when and in which order
    // the answers arrive. Both containers are declared before the view and so outlive it, which
    // the lambdas that hold references to them rely on.
    std::map<std::string, ApplicationsOperations::Answer> pending;
    std::vector<std::pair<std::string, std::vector<std::string>>> removed;
    ApplicationsOperations operations;
    operations.home = home().string();
    operations.appDependencies = [&](const std::string& bundleID, auto answer) {
        pending[bundleID] = std::move(answer);
    };
    operations.removeApp = [&](const InstalledApp& app, const std::vector<std::string>& data,
                               bool force) {
        // The ordinary delete must not force an app to quit. Forcing is a separate choice, offered
        // after the app would not quit.
        EXPECT_FALSE(force);
        removed.emplace_back(app.bundleID, data);
    };
    ApplicationsView view(model(), operations);
    showAndSettle(view);
    view.installedList().searchField().setText(QStringLiteral("acme"));
    settle();
    const auto apps = view.apps();
    ASSERT_EQ(apps.size(), 2u);
    // Two selections in a row leave two requests unanswered, of which only the second belongs to
    // what is shown.
    view.select(apps[0]);
    view.select(apps[1]);
    EXPECT_TRUE(view.loadingDeps());

    // One item of high and one of low confidence for the given app, both written with a tilde. The
    // dialog may therefore offer exactly one item, and its path has to be expanded before removal.
    const auto answerFor = [&](const InstalledApp& app) {
        AppDependencies deps;
        deps.found = true;
        deps.app = app;
        AppDependencyItem own;
        own.path = "~/.config/" + app.bundleID;
        own.confidence = Confidence::high;
        AppDependencyItem unsure = own;
        unsure.path = "~/.cache/" + app.bundleID;
        unsure.confidence = Confidence::low;
        deps.items = {own, unsure};
        return deps;
    };
    // Answers the first request while the second app is selected. Taking it would show, and offer
    // to delete, the data of the wrong app.
    pending.at(apps[0].bundleID)(answerFor(apps[0]));
    settle();
    EXPECT_TRUE(view.loadingDeps()) << "an answer for an earlier selection is dropped";
    pending.at(apps[1].bundleID)(answerFor(apps[1]));
    settle();
    ASSERT_FALSE(view.loadingDeps());
    ASSERT_TRUE(view.deps().has_value());

    auto* remove = view.detailPane().deleteButton();
    ASSERT_NE(remove, nullptr);
    // A click on a disabled button does nothing, so a failure is reported here and not as a
    // missing dialog further down.
    ASSERT_TRUE(remove->isEnabled());
    QTest::mouseClick(remove, Qt::LeftButton);
    auto* dialog = view.deleteDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->text(), QStringLiteral("Delete Acme Viewer?"));
    ASSERT_NE(dialog->defaultButton(), nullptr);
    EXPECT_EQ(dialog->defaultButton()->objectName(), QStringLiteral("deleteAppOnly"))
        << "Return takes the least: the app alone, which can be put back";
    auto* withData = dialog->findChild<QAbstractButton*>(QStringLiteral("deleteWithData"));
    ASSERT_NE(withData, nullptr);
    EXPECT_EQ(withData->text(), QStringLiteral("Delete the app and its data (1 item)"));
    // Accepts the choice that includes the data. `removeApp` above then records a single call,
    // with the .config path and without the unsure .cache one.
    withData->click();
    settle();
    ASSERT_EQ(removed.size(), 1u);
    EXPECT_EQ(removed[0].first, "org.acme.Viewer");
    EXPECT_EQ(removed[0].second, (std::vector<std::string>{inHome(".config/org.acme.Viewer")}))
        << "the data goes as absolute paths";
    // The closed dialog is no longer reported, so the next deletion starts with a new one.
    EXPECT_EQ(view.deleteDialog(), nullptr);
}

TEST_F(ApplicationsViews, TheWouldNotQuitAlertClearsWhatItShows) {
    ApplicationsView view(model());
    showAndSettle(view);
    InstalledApp app;
    app.bundleID = "org.acme.Editor";
    app.name = "Acme Editor";
    // Sets the state that follows an app refusing to quit, without starting and stopping a real
    // process. The empty braces mean that no data was to go with it.
    inject(model().apps()).setAppWouldNotQuit(AppWouldNotQuit{app, {}});
    // The sentence goes to the same area as the alert, because cancelling has to clear both of
    // them.
    model().outcomes().tell(ActionArea::apps, "Acme Editor did not quit, so nothing was removed.");
    settle();
    auto* alert = view.wouldNotQuitAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Acme Editor did not quit"));
    ASSERT_NE(alert->defaultButton(), nullptr);
    EXPECT_EQ(alert->defaultButton()->objectName(), QStringLiteral("cancel"))
        << "forcing loses what was not saved";
    // Cancelling must empty the state in the model and not just close the window, or the alert
    // would have a reason to come back.
    alert->findChild<QAbstractButton*>(QStringLiteral("cancel"))->click();
    settle();
    EXPECT_FALSE(model().apps().appWouldNotQuit().has_value());
    EXPECT_FALSE(model().outcomes().lastActions().of(ActionArea::apps));
}

TEST_F(ApplicationsViews, TheBannerShowsTheOutcomeUntilDismissed) {
    // The banner is tested without the rest of the screen. It is bound to one area and takes its
    // outcomes and its working state from the model.
    LastActionBanner banner(model(), ActionArea::apps);
    EXPECT_EQ(banner.shown(), nullptr);
    model().outcomes().tellProblem(ActionArea::apps, "Moved.", {"Refused a: protected"});
    settle();
    auto* notice = qobject_cast<design::NoticeView*>(banner.shown());
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->kind(), design::NoticeKind::failure);
    ASSERT_NE(notice->dismissButton(), nullptr);
    // Dismissing removes the outcome from the model's log, and the banner goes away as a result of
    // that. Hiding the widget alone would leave the old sentence behind.
    notice->dismissButton()->click();
    settle();
    EXPECT_FALSE(model().outcomes().lastActions().of(ActionArea::apps));
    EXPECT_EQ(banner.shown(), nullptr);

    model().outcomes().tell(ActionArea::apps, "Earlier.");
    // The gate is busy for the Clean up area while this banner belongs to apps, so the earlier
    // outcome must stay visible.
    inject(model().actionGate()).setWorking(true, ActionArea::cleanup);
    settle();
    EXPECT_NE(qobject_cast<design::NoticeView*>(banner.shown()), nullptr)
        << "another screen's action runs there, and this screen keeps its own outcome";
    // The first action is ended before the gate is taken again, this time for the banner's own
    // area.
    inject(model().actionGate()).setWorking(false);
    inject(model().actionGate()).setWorking(true, ActionArea::apps);
    settle();
    ASSERT_NE(banner.shown(), nullptr);
    // The working card is a different widget from NoticeView, so the cast failing while something
    // is shown means that the working state replaced the earlier outcome.
    EXPECT_EQ(qobject_cast<design::NoticeView*>(banner.shown()), nullptr)
        << "only the working card";
}

// The banner titles an outcome by how much was done: a refusal from the model as not done, a
// partial outcome as not everything done, a success as done.
TEST_F(ApplicationsViews, TheBannerNeverTitlesARefusalAsDone) {
    LastActionBanner banner(model(), ActionArea::apps);
    // Gives an empty title when no notice is shown, so a missing banner fails the comparison and
    // does not crash the test.
    const auto title = [&banner] {
        auto* notice = qobject_cast<design::NoticeView*>(banner.shown());
        return notice != nullptr ? notice->titleLabel()->text().toStdString() : std::string();
    };
    // An app that the package manager owns. Kestrin does not remove such files, so the call to the
    // real `removeApp` below ends in a refusal, without any state being injected for it.
    InstalledApp packaged;
    packaged.bundleID = "org.acme.Packaged";
    packaged.name = "Acme Packaged";
    AppInstallation package;
    package.kind = AppInstallKind::package;
    package.name = "acme";
    packaged.installation = package;
    model().removeApp(packaged, {}, false);
    settle();
    EXPECT_EQ(title(), "Not done");
    // Marked apart from a partial outcome, whose warning says that something was done.
    EXPECT_EQ(qobject_cast<design::NoticeView*>(banner.shown())->kind(),
              design::NoticeKind::failure);

    // The detail line is the same as in the problem told after it, so the different titles must
    // come from the outcome's kind and not from its text.
    model().outcomes().tellOutcome(ActionArea::apps, "Acme: 1 item moved.",
                                   {"Refused a: protected"}, OutcomeKind::partlyDone);
    settle();
    EXPECT_EQ(title(), "Not everything was done");
    EXPECT_EQ(qobject_cast<design::NoticeView*>(banner.shown())->kind(),
              design::NoticeKind::warning);
    // Lines that say why the only item failed do not make it partly done.
    model().outcomes().tellProblem(ActionArea::apps, "Acme: nothing moved.",
                                   {"Refused a: protected"});
    settle();
    EXPECT_EQ(title(), "Not done");
    // A success is done, whatever lines tell what it did.
    model().outcomes().tell(ActionArea::apps, "Acme: 2 items moved.", {"1 system item moved."});
    settle();
    EXPECT_EQ(title(), "Done");
    // The same success without lines under it has to keep the title it had with one.
    model().outcomes().tell(ActionArea::apps, "Acme: 2 items moved.");
    settle();
    EXPECT_EQ(title(), "Done");
}

// --- Start-up items ---------------------------------------------------------------------------

StartupItem startupItem(std::string label, StartupScope domain, std::string path) {
    // Sets just the label, the scope and the file. The program, whether it exists and the disabled
    // flag keep their defaults until a test changes them. Here `plistPath` holds a systemd unit or
    // an autostart entry.
    StartupItem item;
    item.label = std::move(label);
    item.domain = domain;
    item.plistPath = std::move(path);
    return item;
}

TEST_F(ApplicationsViews, StartupItemsFilterByScopeAndSearchAndConfirmFirst) {
    auto sync = startupItem("sync.service", StartupScope::userAgent,
                            inHome(".config/systemd/user/sync.service"));
    // Makes the item count as switched off, so its button offers "Turn on…" later in the test.
    sync.disabledOverride = true;
    // The row's title comes from the program's file name, so this item is called "syncd" in its
    // dialog although its label is sync.service.
    sync.program = "/opt/sync/bin/syncd";
    auto notes = startupItem("org.acme.Notes", StartupScope::userAgent,
                             inHome(".config/autostart/org.acme.Notes.desktop"));
    auto backup = startupItem("backupd.service", StartupScope::globalDaemon,
                              "/etc/systemd/system/backupd.service");
    // Leads to the words "which no longer exists" in the delete dialog's text.
    backup.programExists = false;
    backup.program = "/usr/local/bin/backupd";
    // Puts the items straight into the model, so the list does not depend on what starts at login
    // on the machine that runs the test.
    inject(model().systemFacts()).setStartupItems({sync, notes, backup});

    std::vector<std::string> removedPaths;
    ApplicationsOperations operations = ApplicationsOperations::of(model());
    // Replaces the removal, so the confirmed delete touches no file. The description is added
    // after the paths, so that one comparison covers both.
    operations.removePaths = [&](const std::vector<std::string>& paths, const std::string& what) {
        removedPaths = paths;
        removedPaths.push_back(what);
    };
    ApplicationsView view(model(), operations);
    showAndSettle(view);
    EXPECT_EQ(view.tabPicker().segment(2)->text(), QStringLiteral("At login 3"));
    QTest::mouseClick(view.tabPicker().segment(2), Qt::LeftButton);
    settle();
    auto* list = view.startupItems();
    // This list exists only while its tab is open, so it has to be asked for after the click on
    // the tab.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->rows().size(), 3u);

    // Segment 2 holds the items that run for every user, which leaves backupd alone. Segment 1,
    // used further down, holds the user's own two.
    QTest::mouseClick(list->scopePicker().segment(2), Qt::LeftButton);
    settle();
    ASSERT_EQ(list->rows().size(), 1u);
    EXPECT_EQ(
        list->rows()[0]->findChild<design::ElidedLabel*>(QStringLiteral("startupTitle"))->text(),
        QStringLiteral("backupd"));
    EXPECT_EQ(list->rows()[0]->findChild<QAbstractButton*>(QStringLiteral("startupTurn")), nullptr)
        << "items for every user cannot be switched";
    auto* remove = list->rows()[0]->findChild<QAbstractButton*>(QStringLiteral("startupDelete"));
    ASSERT_NE(remove, nullptr);
    EXPECT_TRUE(remove->toolTip().endsWith(QStringLiteral("it is not stopped")));
    QTest::mouseClick(remove, Qt::LeftButton);
    ASSERT_NE(list->dialog(), nullptr);
    EXPECT_EQ(list->dialog()->text(), QStringLiteral("Delete “backupd”?"));
    EXPECT_TRUE(list->dialog()->informativeText().startsWith(
        QStringLiteral("It starts /usr/local/bin/backupd, which no longer exists by itself.")));
    // The path is handed over only after this confirmation. The description uses the full label,
    // backupd.service, where the dialog's title used the shorter name.
    list->dialog()->findChild<QAbstractButton*>(QStringLiteral("confirm"))->click();
    settle();
    EXPECT_EQ(removedPaths, (std::vector<std::string>{"/etc/systemd/system/backupd.service",
                                                      "Start-up item backupd.service"}));

    // The text "syncd" is in neither the label nor the file's path, so the row is found through
    // its program.
    QTest::mouseClick(list->scopePicker().segment(1), Qt::LeftButton);
    list->searchField().setText(QStringLiteral("syncd"));
    settle();
    ASSERT_EQ(list->rows().size(), 1u);
    auto* turn = list->rows()[0]->findChild<QAbstractButton*>(QStringLiteral("startupTurn"));
    ASSERT_NE(turn, nullptr);
    EXPECT_EQ(turn->text(), QStringLiteral("Turn on…"));
    QTest::mouseClick(turn, Qt::LeftButton);
    ASSERT_NE(list->dialog(), nullptr);
    EXPECT_EQ(list->dialog()->text(), QStringLiteral("Turn on “syncd”?"));
    // Cancelled, so that no real service is switched.
    list->dialog()->findChild<QAbstractButton*>(QStringLiteral("cancel"))->click();
    settle();

    // The scope is still the user's own, so the full list here has two rows and not three.
    list->searchField().setText(QStringLiteral("   "));
    settle();
    EXPECT_EQ(list->rows().size(), 2u) << "spaces alone hold no word";
    list->searchField().setText(QStringLiteral("zzz"));
    settle();
    ASSERT_NE(list->notice(), nullptr);
    EXPECT_EQ(list->notice()->titleLabel()->text(), QStringLiteral("Nothing matches “zzz”"));

    // A file moved to the quarantine leaves the list at once; the row is busy while it moves.
    list->searchField().setText(QString());
    // Removes the folder above the Notes entry, which hides that row. The sync item lies in
    // another folder and stays, but the next change marks its file as being moved.
    inject(model().removals()).mutateRemovedPaths([&](std::set<std::string>& removed) {
        removed.insert(inHome(".config/autostart"));
    });
    inject(model().removals()).mutateRemovingPaths([&](std::set<std::string>& busy) {
        busy.insert(sync.plistPath);
    });
    settle();
    ASSERT_EQ(list->rows().size(), 1u);
    EXPECT_NE(list->rows()[0]->findChild<QWidget*>(QStringLiteral("startupBusy")), nullptr);

    // Leaving the tab destroys its list, so the `list` pointer must not be used after this.
    QTest::mouseClick(view.tabPicker().segment(0), Qt::LeftButton);
    settle();
    EXPECT_EQ(view.startupItems(), nullptr) << "the tab's state goes with it";
}

// The lists follow the Clean up area's removals as they change, without the screen being made
// again: a removal under way, an item that stayed, and what was moved away.
TEST_F(ApplicationsViews, EachListFollowsTheRemovalsOfItsItems) {
    auto sync = startupItem("sync.service", StartupScope::userAgent,
                            inHome(".config/systemd/user/sync.service"));
    inject(model().systemFacts()).setStartupItems({sync});
    ApplicationsView view(model(), ApplicationsOperations::of(model()));
    showAndSettle(view);
    ASSERT_FALSE(view.installedList().rows().empty());
    const std::string cache = inHome(".cache/org.removed.App");
    ASSERT_TRUE(view.selected().has_value());
    // A copy of the path and not a reference to the selection, since it is the key for the steps
    // below and has to survive changes to the view.
    const std::string app = view.selected()->path;

    // The three readers are named std::function objects because each step stores only a reference
    // to one. They have to live until the loop has run.
    const std::function<std::string()> leftovers = [&] {
        const auto& rows = view.leftovers().rows();
        // Sums up the list and its tab in one text, such as "1 removing, Left behind 1", so a step
        // that updates only one of the two fails.
        return std::to_string(rows.size()) +
               (!rows.empty() && rows.front()->content().removing ? " removing" : "") + ", " +
               view.tabPicker().segment(1)->text().toStdString();
    };
    // Describes the chosen row alone. If no row is chosen, the fallback text shows up in the
    // failure message instead of an empty string.
    const std::function<std::string()> installed = [&] {
        for (const auto* row : view.installedList().rows()) {
            if (row->content().selected) {
                return std::string(row->content().removing ? "removing" : "-") +
                       (row->content().notRemoved ? ", stayed" : "");
            }
        }
        return std::string("(no chosen row)");
    };
    const std::function<std::string()> atLogin = [&] {
        return view.tabPicker().segment(2)->text().toStdString();
    };
    CleanupRemovals& removals = model().removals();
    // The steps build on each other and must run in this order: the app marked as moving in the
    // first is still moving in the second, hence "removing, stayed", and the leftover rows are
    // read after their tab was opened.
    const struct {
        const char* change;
        std::function<void()> make;
        const std::function<std::string()>& read;
        std::string shows;
    } steps[] = {
        {"an application's removal starts",
         [&] {
             inject(removals).mutateRemovingPaths(
                 [&](std::set<std::string>& paths) { paths.insert(app); });
         },
         installed, "removing"},
        {"an application stayed",
         [&] {
             inject(removals).mutateRowProblems([&](std::map<std::string, std::string>& problems) {
                 problems[app] = "It could not be moved.";
             });
         },
         installed, "removing, stayed"},
        {"the Left behind tab is chosen",
         [&] { QTest::mouseClick(view.tabPicker().segment(1), Qt::LeftButton); }, leftovers,
         "1, Left behind 1"},
        {"a leftover's removal starts",
         [&] {
             // An item on its way out still counts, so the tab keeps its 1 until the path is in
             // the removed set.
             inject(removals).mutateRemovingPaths(
                 [&](std::set<std::string>& paths) { paths.insert(cache); });
         },
         leftovers, "1 removing, Left behind 1"},
        {"a leftover was moved away",
         [&] {
             // Ends the busy state before the path is reported as removed, the way a finished
             // removal leaves the two sets.
             inject(removals).mutateRemovingPaths(
                 [&](std::set<std::string>& paths) { paths.erase(cache); });
             inject(removals).mutateRemovedPaths(
                 [&](std::set<std::string>& paths) { paths.insert(cache); });
         },
         leftovers, "0, Left behind 0"},
        {"a login item was moved away",
         [&] {
             // The start-up list has not been opened yet, so this checks that the count on the tab
             // is kept up to date without it.
             inject(removals).mutateRemovedPaths(
                 [&](std::set<std::string>& paths) { paths.insert(sync.plistPath); });
         },
         atLogin, "At login 0"},
    };
    for (const auto& step : steps) {
        // Each step must be settled before it is read, because the views take up the model's
        // changes through the event queue.
        step.make();
        settle();
        EXPECT_EQ(step.read(), step.shows) << step.change;
    }

    // The login items' own list, once shown, lets the item go as well.
    inject(removals).setRemovedPaths({});
    // The removed set was just emptied, so the login item is back and the newly opened list starts
    // with one row.
    QTest::mouseClick(view.tabPicker().segment(2), Qt::LeftButton);
    settle();
    ASSERT_NE(view.startupItems(), nullptr);
    EXPECT_EQ(view.startupItems()->rows().size(), 1u);
    // The same removal again, this time with the list open: the existing list has to drop the row
    // by itself, without being made anew.
    inject(removals).mutateRemovedPaths(
        [&](std::set<std::string>& paths) { paths.insert(sync.plistPath); });
    settle();
    EXPECT_TRUE(view.startupItems()->rows().empty());
}

} // namespace
} // namespace orvane
