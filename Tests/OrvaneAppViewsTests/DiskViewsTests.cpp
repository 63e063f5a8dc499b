/*
 * Drives the Disk screen and its parts over a real index of a temporary home and reads the outcome
 * back from the widgets: row paths, label texts, button states and geometry. State comes in by two
 * routes: files are written and scanned, or one area of the model is set directly through
 * inject(). The widgets then follow the model, and the tests compare what they show. Because scans
 * and listings run in the background, their results are read after settle(), and a test that wants
 * an in-between state calls rebuild() without settling or parks the work on a held pool.
 */
#include "OrvaneApp/Design/LinkButton.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/PageHeader.hpp"
#include "OrvaneApp/Design/PlainSymbolButton.hpp"
#include "OrvaneApp/Design/ProgressPanel.hpp"
#include "OrvaneApp/Design/SearchField.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Design/TreemapView.hpp"
#include "OrvaneApp/Model/Apps/AppsStateInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovalsInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupStateInjection.hpp"
#include "OrvaneApp/Model/Index/IndexStateInjection.hpp"
#include "OrvaneApp/Model/Jobs/JobsStateInjection.hpp"
#include "OrvaneApp/Model/Live/LiveStateInjection.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineStateInjection.hpp"
#include "OrvaneApp/Model/Text/ChangeText.hpp"
#include "OrvaneApp/Views/Disk/BrowserRow.hpp"
#include "OrvaneApp/Views/Disk/CategorySheet.hpp"
#include "OrvaneApp/Views/Disk/CrumbTrail.hpp"
#include "OrvaneApp/Views/Disk/FileActionBanner.hpp"
#include "OrvaneApp/Views/Disk/FileActionButtons.hpp"
#include "OrvaneApp/Views/Disk/FolderBrowser.hpp"
#include "OrvaneApp/Views/Disk/FolderBrowserRules.hpp"
#include "OrvaneApp/Views/Disk/ItemActionRules.hpp"
#include "OrvaneApp/Views/Disk/ItemActionsView.hpp"
#include "OrvaneApp/Views/Disk/ItemDetailSheet.hpp"
#include "OrvaneApp/Views/Disk/ItemLine.hpp"
#include "OrvaneApp/Views/Disk/RowProblemLine.hpp"
#include "OrvaneApp/Views/Disk/ScanControls.hpp"
#include "OrvaneApp/Views/Disk/SpaceCard.hpp"
#include "OrvaneApp/Views/Disk/StorageView.hpp"
#include "OrvaneApp/Views/Shell/MainWindow.hpp"
#include "OrvaneApp/Views/Shell/SectionView.hpp"
#include "OrvaneAppModelTests/StorageModelSupport.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "Support/RootVolume.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetricsF>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane {
namespace {

using testing::StorageModelTest;

// The Disk screen over the real model and index of a fixture home.
class DiskViews : public StorageModelTest {
protected:
    // The sizes fix the order wherever a test asserts one: alpha holds 5 MiB and 100 bytes against
    // beta's 2 MiB, and output.bin has 3 MiB against second.bin's 2 MiB. A listing by allocated
    // size therefore has one possible order, and changing a size here can break the expected lists
    // below.
    void makeTree() {
        writeFile("Projects/alpha/build/output.bin", 3 * mebibyte);
        writeFile("Projects/alpha/build/second.bin", 2 * mebibyte);
        writeFile("Projects/alpha/notes.txt", 100);
        writeFile("Projects/beta/data.bin", 2 * mebibyte);
        writeFile("Documents/report.bin", 1 * mebibyte + 10);
    }
    // One round is not enough: events delivered after the first finish() can start new background
    // work, whose results need a second wait and a second event pass. A chain of more than two
    // such rounds is not covered, so a test that needs one has to settle again.
    void settle() {
        finish();
        QCoreApplication::processEvents();
        finish();
        QCoreApplication::processEvents();
    }
    // A document of the home as the browser lists it, written for real.
    BrowseRow writtenReport() {
        // No scan runs here and the id 7 is picked by hand, so the row describes a file that
        // exists on disk but must not be looked up in the index by its id.
        writeFile("Documents/report.bin", 2 * mebibyte);
        BrowseRow row;
        row.item.id = 7;
        row.item.path = inHome("Documents/report.bin");
        row.item.name = "report.bin";
        row.item.kind = ItemKind::file;
        row.item.logicalSize = 2 * mebibyte;
        row.item.allocatedSize = 2 * mebibyte;
        row.classification.category = DataCategory::userDocument;
        row.classification.risk = RiskLevel::low;
        return row;
    }
    // The order of the rows is kept, so comparing the result checks the sorting of the list as
    // well as its contents.
    static std::vector<std::string> rowPaths(const FolderBrowser& browser) {
        std::vector<std::string> paths;
        for (const auto* row : browser.rows()) {
            paths.push_back(row->row().item.path);
        }
        return paths;
    }
    // The ids are sorted as text, where "10" comes before "9". An expected list has to be sorted
    // as strings too, not as numbers, and the order of the tiles themselves is not checked.
    static std::vector<std::string> tileIDs(const design::TreemapView& treemap) {
        std::vector<std::string> ids;
        for (const auto& item : treemap.sortedItems()) {
            ids.push_back(item.id.toStdString());
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // A folder of the trail, named as it is in the home folder.
    IndexedItem folder(std::int64_t id, const std::string& name) {
        // Nothing is written to disk and the sizes keep their defaults: the item serves as a root
        // or a crumb, where id, path, name and kind are enough.
        IndexedItem item;
        item.id = id;
        item.path = inHome(name);
        item.name = name;
        item.kind = ItemKind::directory;
        return item;
    }
    // Matches the bare name, not the path, and returns the first hit. The result is null when no
    // row has the name, which a test should rule out before it clicks the row.
    BrowserRow* rowNamed(const FolderBrowser& browser, const std::string& name) {
        for (auto* row : browser.rows()) {
            if (row->row().item.name == name) {
                return row;
            }
        }
        return nullptr;
    }
};

// The roots come before the overview, which waits for the planner over the whole index: the
// browser shows them meanwhile, and the space card follows with the overview.
TEST_F(DiskViews, TheRootsShowBeforeTheOverview) {
    // The scan has to run first so that the index really has roots. The overview is then taken
    // away again, which recreates the moment between the two arrivals.
    makeTree();
    openedModel();
    scanDeveloperFolders();
    StorageView view(model());
    view.resize(1300, 1000);
    view.show();
    settle();
    ASSERT_FALSE(index().roots().empty());
    inject(model().index()).setOverview(std::nullopt);
    // The rebuild follows the injection directly, with no settle() between them, so no background
    // result can put an overview back before the checks.
    view.rebuild();
    EXPECT_FALSE(view.browser()->isHidden());
    EXPECT_TRUE(view.notScannedNotice()->isHidden());
    EXPECT_EQ(view.spaceCard(), nullptr);
}

// A folder another user keeps private is named with its reason. The administrator this test
// may run as reads every folder, so the walk's refusal is written into the index by hand;
// the reason comes from the real folder's owner and mode.
TEST_F(DiskViews, TheUnreadableFoldersNoticeNamesEachFolderAndWhy) {
    makeTree();
    ::chmod(inHome("Projects/beta").c_str(), 0000);
    openedModel();
    scanDeveloperFolders();
    // The flag is set on the local item and reaches the index only through upsert(). The refresh
    // after it makes the model read the changed index, and it runs while the folder still has mode
    // 0000, because the reason is taken from the disk.
    auto denied = storage().index->item(inHome("Projects/beta"));
    ASSERT_TRUE(denied.has_value());
    denied->flags.insert(ItemFlags::denied);
    storage().index->upsert(*denied);
    model().refreshStorage(false);
    settle();
    ::chmod(inHome("Projects/beta").c_str(), 0755);

    // The folder is back at mode 0755 by now, so the wording expected below can only come from the
    // reason gathered during the refresh, not from the folder's present state.
    StorageView view(model());
    view.resize(1300, 1000);
    view.show();
    settle();
    auto* notice = view.unreadableFoldersNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_FALSE(notice->isHidden());
    EXPECT_EQ(notice->titleLabel()->text(), "1 folder could not be read");
    EXPECT_EQ(notice->messageLabel()->text(),
              QStringLiteral("~/Projects/beta: yours, but its permissions let no one read it.\n"
                             "Its size is not included, so the totals are lower bounds."));
    // Inside the home folder the helper has nothing to measure.
    EXPECT_EQ(notice->actionButton(), nullptr);
}

// Follows one user through the screen: nothing scanned, a scan from the menu, the roots, nested
// folders, a file's details, a search and a deletion. Each stage starts from the state the one
// before left behind, so the blocks cannot be reordered or run alone.
TEST_F(DiskViews, ScansThroughTheScreenAndBrowsesWhatTheIndexHolds) {
    makeTree();
    openedModel();
    SectionView section(model());
    model().setSection(AppSection::disk);
    // The section view makes its screen for the chosen section, so the cast gives null if another
    // screen came up. The assertion stops the test there, before the pointer is used.
    auto* view = qobject_cast<StorageView*>(section.screen());
    ASSERT_NE(view, nullptr);
    section.resize(1300, 1000);
    // The cast selects QWidget::show() explicitly, whatever SectionView itself declares under that
    // name.
    static_cast<QWidget&>(section).show();
    settle();

    EXPECT_EQ(view->header().subtitleLabel()->text(), QStringLiteral("Reading the disk…"));
    ASSERT_NE(view->notScannedNotice(), nullptr);
    EXPECT_FALSE(view->notScannedNotice()->isHidden());
    EXPECT_TRUE(view->browser()->isHidden());
    ASSERT_NE(view->scanButton(), nullptr);
    EXPECT_EQ(view->scanButton()->text(), QStringLiteral("Scan this computer"));

    // The menu's developer scan reads the fixture's project folders only.
    ASSERT_NE(view->scanMenu(), nullptr);
    // The entry is picked by its position, so the count and the text are checked before it is
    // triggered. An entry added ahead of it would otherwise start a different scan.
    const auto entries = view->scanMenu()->actions();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries.at(1)->text(), QStringLiteral("Developer folders only"));
    entries.at(1)->trigger();
    EXPECT_TRUE(index().scanning());
    EXPECT_EQ(index().scanKind(), ScanKind::developer);
    // Settling here would let the scan run to its end. The two rebuilds bring the widgets up to
    // date by hand while scanning() is still true, which is the only way to see the progress
    // panel.
    view->rebuild();
    view->scanControls()->rebuild();
    EXPECT_EQ(view->scanButton(), nullptr) << "no header controls while the scan runs";
    ASSERT_NE(view->scanControls()->progressPanel(), nullptr);
    EXPECT_EQ(view->scanControls()->progressPanel()->titleLabel()->text(),
              QStringLiteral("Developer scan in progress"));
    // This lets the scan finish, and the checks that follow depend on its results being in the
    // model.
    settle();

    ASSERT_FALSE(index().scanning());
    ASSERT_TRUE(index().overview() && index().overview()->hasScanData);
    // From here on the same header button reads differently: with scan data in the overview it
    // offers to scan again, where before it offered the first scan.
    view->rebuild();
    EXPECT_EQ(view->scanButton()->text(), QStringLiteral("Scan again"));
    EXPECT_EQ(view->scanControls()->scanButtons().size(), 5u);
    ASSERT_NE(view->spaceCard(), nullptr);
    EXPECT_TRUE(view->notScannedNotice()->isHidden());
    FolderBrowser& browser = *view->browser();
    browser.rebuild();
    EXPECT_FALSE(browser.isHidden());

    // The roots of the scan, then a folder, each as the index has them.
    std::vector<std::string> roots;
    for (const auto& root : index().roots()) {
        roots.push_back(root.path);
    }
    // Only the number of rows is compared for the roots; the exact paths and their order are
    // checked one level down, inside Projects.
    EXPECT_EQ(rowPaths(browser).size(), roots.size());
    EXPECT_FALSE(browser.upButton().isEnabled());
    auto* projects = rowNamed(browser, "Projects");
    ASSERT_NE(projects, nullptr) << ::testing::PrintToString(rowPaths(browser));
    // The explicit point puts the click near the row's left edge. Without one, QTest clicks the
    // centre of the widget.
    QTest::mouseClick(projects, Qt::LeftButton, {}, QPoint(30, 10));
    settle();
    browser.rebuild();
    ASSERT_FALSE(index().crumbs().empty());
    EXPECT_EQ(index().crumbs().back().path, inHome("Projects"));
    EXPECT_TRUE(browser.upButton().isEnabled());

    // The expectation is read from the index instead of being written out, sorted by allocated
    // size as the browser is expected to list it. The comparison of paths below therefore covers
    // the order too.
    const auto folder = storage().index->item(inHome("Projects"));
    ASSERT_TRUE(folder.has_value());
    const auto children = storage().index->children(folder->id, ItemSort::allocated, 400, 0);
    std::vector<std::string> expected;
    std::vector<std::string> expectedIDs;
    for (const auto& child : children) {
        expected.push_back(child.path);
        // An item without allocated bytes belongs in the list but not among the tiles, since it
        // has no area to draw. The expected ids leave it out, while the expected paths keep it.
        if (child.allocatedSize >= 1) {
            expectedIDs.push_back(std::to_string(child.id));
        }
    }
    // Sorted as strings, to match what tileIDs() returns.
    std::sort(expectedIDs.begin(), expectedIDs.end());
    EXPECT_EQ(rowPaths(browser), expected);
    ASSERT_NE(browser.treemap(), nullptr) << "two folders show the treemap";
    EXPECT_EQ(tileIDs(*browser.treemap()), expectedIDs);

    // Into alpha and its build folder; the file there opens its details on a double click.
    QTest::mouseClick(rowNamed(browser, "alpha"), Qt::LeftButton, {}, QPoint(30, 10));
    settle();
    browser.rebuild();
    QTest::mouseClick(rowNamed(browser, "build"), Qt::LeftButton, {}, QPoint(30, 10));
    settle();
    browser.rebuild();
    // The larger file comes first, 3 MiB before 2 MiB, so this also checks the order inside the
    // folder.
    EXPECT_EQ(rowPaths(browser),
              (std::vector<std::string>{inHome("Projects/alpha/build/output.bin"),
                                        inHome("Projects/alpha/build/second.bin")}));
    auto* output = rowNamed(browser, "output.bin");
    ASSERT_NE(output, nullptr);
    // The single click comes first on purpose: it shows that a file row does not react the way a
    // folder row does, before the double click opens the sheet.
    QTest::mouseClick(output, Qt::LeftButton, {}, QPoint(30, 10));
    EXPECT_FALSE(view->selected().has_value()) << "a file opens only on a double click";
    QTest::mouseDClick(output, Qt::LeftButton, {}, QPoint(30, 10));
    ASSERT_TRUE(view->selected().has_value());
    ASSERT_NE(view->detailSheet(), nullptr);
    EXPECT_EQ(view->detailSheet()->row().item.path, inHome("Projects/alpha/build/output.bin"));
    // Closing the sheet has to clear the selection as well; otherwise the screen would still hold
    // the file as the one whose details are open.
    view->detailSheet()->reject();
    settle();
    EXPECT_FALSE(view->selected().has_value());

    // A search replaces the list and hides the treemap; Return starts it.
    browser.searchField().lineEdit()->setText(QStringLiteral("data"));
    settle();
    EXPECT_FALSE(index().searchResults().has_value()) << "typing alone does not search";
    QTest::keyClick(browser.searchField().lineEdit(), Qt::Key_Return);
    settle();
    browser.rebuild();
    ASSERT_TRUE(index().searchResults().has_value());
    EXPECT_EQ(rowPaths(browser), std::vector<std::string>{inHome("Projects/beta/data.bin")});
    EXPECT_EQ(browser.summaryLabel().text(), QStringLiteral("1 match in the index"));
    EXPECT_EQ(browser.treemap(), nullptr);

    // Asking to delete a row confirms first and moves it through the model.
    view->askToDelete(browser.rows().front()->row());
    ASSERT_NE(view->deleteDialog(), nullptr);
    EXPECT_EQ(view->deleteDialog()->text(), QStringLiteral("Delete “data.bin”?"));
    // The button is found by its object name, so a change of its label does not break the lookup,
    // but a change of the object name does.
    auto* move =
        view->deleteDialog()->findChild<QAbstractButton*>(QStringLiteral("moveToQuarantine"));
    ASSERT_NE(move, nullptr);
    move->click();
    settle();
    browser.rebuild();
    EXPECT_FALSE(view->pendingDelete().has_value());
    EXPECT_FALSE(std::filesystem::exists(inHome("Projects/beta/data.bin")));
    EXPECT_TRUE(browser.rows().empty()) << "the moved row leaves the list at once";
    // The search stays active after the move, so the summary counts its remaining matches. Zero
    // takes the plural form, where the single match above took the singular.
    EXPECT_EQ(browser.summaryLabel().text(), QStringLiteral("0 matches in the index"));
}

// Compares widget addresses, not just contents. A row that survives a refresh must be the same
// object, since a widget made anew would lose whatever state the user had in it, such as focus.
TEST_F(DiskViews, RowsAreKeptByItemAcrossRefreshesAndFollowTheirItems) {
    makeTree();
    openedModel();
    scanDeveloperFolders();
    FolderBrowser browser(model(), {}, {});
    browser.resize(1300, 800);
    browser.show();
    model().index().browse(*storage().index->item(inHome("Projects")));
    settle();
    browser.rebuild();
    ASSERT_EQ(rowPaths(browser),
              (std::vector<std::string>{inHome("Projects/alpha"), inHome("Projects/beta")}));
    // alpha's row is expected to be deleted later, so it is held by a QPointer, which turns null
    // when the widget dies. beta's row must live through the whole test, so a plain pointer is
    // enough and its address is compared again at the end.
    const QPointer<BrowserRow> alpha = browser.rows().at(0);
    BrowserRow* const beta = browser.rows().at(1);
    // The text is copied now, because the same cell is expected to show another size after beta
    // has grown.
    const QString betaOnDisk = beta->onDiskCell().text();

    // A refresh that changes nothing keeps every row widget; a job on an item changes its row
    // in place.
    model().refreshStorage(false);
    settle();
    browser.rebuild();
    EXPECT_EQ(browser.rows(), (std::vector<BrowserRow*>{alpha, beta}));
    // beta is in the busy set but is not named as the item being worked on, which is the case that
    // reads as waiting.
    inject(model().jobs()).mutateArchiveJob([&](ArchiveState& state) {
        state.working = true;
        state.busy.insert(inHome("Projects/beta"));
    });
    browser.rebuild();
    EXPECT_EQ(browser.rows(), (std::vector<BrowserRow*>{alpha, beta}));
    EXPECT_TRUE(beta->busy());
    EXPECT_EQ(beta->actions().busyText(), "Waiting…");
    // The job is ended again so that beta's row has to give its buttons back; this is checked
    // after the refresh below.
    inject(model().jobs()).mutateArchiveJob([&](ArchiveState& state) {
        state.working = false;
        state.busy.clear();
    });

    // beta grows past alpha, alpha goes and gamma comes: beta's row moves up with its new
    // size, alpha's row is deleted and gamma gets a new one.
    writeFile("Projects/beta/more.bin", 6 * mebibyte);
    storage().scanner->rescanDirectory(inHome("Projects/beta"), mebibyte);
    std::filesystem::remove_all(inHome("Projects/alpha"));
    writeFile("Projects/gamma/new.bin", 1 * mebibyte + 1);
    storage().scanner->rescanDirectory(inHome("Projects"), mebibyte);
    model().refreshStorage(false);
    settle();
    browser.rebuild();
    // The event pass lets anything rebuild() has posted take effect before alpha's pointer and the
    // rows' positions are read.
    QCoreApplication::processEvents();
    ASSERT_EQ(rowPaths(browser),
              (std::vector<std::string>{inHome("Projects/beta"), inHome("Projects/gamma")}));
    EXPECT_EQ(browser.rows().at(0), beta);
    EXPECT_TRUE(alpha.isNull());
    EXPECT_FALSE(beta->busy());
    // The buttons are back, so the row has left the busy state it was in before and was not merely
    // relabelled.
    ASSERT_NE(beta->actions().buttons(), nullptr);
    const auto betaItem = storage().index->item(inHome("Projects/beta"));
    ASSERT_TRUE(betaItem.has_value());
    EXPECT_EQ(beta->onDiskCell().text().toStdString(), Format::bytes(betaItem->allocatedSize));
    EXPECT_NE(beta->onDiskCell().text(), betaOnDisk);
    // The order of rows() says nothing about where the widgets stand. Comparing their y positions
    // checks that the kept row was really moved in the layout.
    EXPECT_LT(beta->y(), browser.rows().at(1)->y()) << "shown in the list's order";

    // The user leaves beta before its rows arrive: they are dropped, and Projects' rows stay.
    model().setStorageWorkPool(&held.pool);
    model().index().browse(*betaItem);
    model().setStorageWorkPool(QThreadPool::globalInstance());
    model().index().browseUp();
    testing::finishBackgroundWork();
    held.release();
    finish();
    settle();
    browser.rebuild();
    EXPECT_EQ(rowPaths(browser),
              (std::vector<std::string>{inHome("Projects/beta"), inHome("Projects/gamma")}));
    // The dropped listing must not have cost beta its widget either: it is still the object taken
    // at the start.
    EXPECT_EQ(browser.rows().at(0), beta);
}

// Feeds the sheet through its own entry points, so that each listing arrives exactly when the test
// wants it. That makes it possible to tell a list still being collected from an empty one, and a
// listing for the open folder from one for a folder already left.
TEST_F(DiskViews, TheCategorySheetDropsLateListingsAndNamesTheFoldersOwnSize) {
    openedModel();
    writeFile("Projects/alpha/a.bin", 2 * mebibyte);
    writeFile("Projects/beta/b.bin", 2 * mebibyte);
    CategorySheet sheet(model(), DataCategory::buildArtifact, [](const std::string&) {});
    // Rebuilt without settling, so the category's items have not been delivered yet and the
    // progress panel stands in their place.
    sheet.rebuild();
    ASSERT_NE(sheet.progress(), nullptr);
    EXPECT_EQ(static_cast<design::ProgressPanel*>(sheet.progress())->titleLabel()->text(),
              QStringLiteral("Collecting build artifacts"));
    // An empty list is an answer, unlike no list at all: the progress gives way to a notice that
    // nothing is left.
    sheet.showItems({});
    sheet.rebuild();
    ASSERT_NE(sheet.notice(), nullptr);
    EXPECT_EQ(static_cast<design::NoticeView*>(sheet.notice())->titleLabel()->text(),
              QStringLiteral("Nothing left here"));
    EXPECT_EQ(sheet.deleteButton(), nullptr) << "no bulk actions without candidates";

    // A folder whose own size is not known keeps "Delete folder…" disabled.
    sheet.openFolder({inHome("Projects/alpha"), std::nullopt});
    sheet.rebuild();
    ASSERT_NE(sheet.deleteButton(), nullptr);
    EXPECT_FALSE(sheet.deleteButton()->isEnabled());

    // The user moves on before alpha's children arrive: the late listing is dropped.
    model().setStorageWorkPool(&held.pool);
    sheet.back();
    sheet.openFolder({inHome("Projects/beta"), 5'000'000});
    sheet.showChildren(inHome("Projects/alpha"), {ItemSummary{}});
    EXPECT_FALSE(sheet.children().has_value());
    // Once released, the listing for beta arrives and is accepted, which shows that the sheet
    // drops listings by their folder and does not simply ignore them.
    held.release();
    finish();
    settle();
    sheet.rebuild();
    ASSERT_TRUE(sheet.children().has_value());
    EXPECT_EQ(sheet.titleLabel().text(), QStringLiteral("beta"));

    ASSERT_TRUE(sheet.deleteButton()->isEnabled());
    sheet.deleteButton()->click();
    ASSERT_NE(sheet.confirmation(), nullptr);
    EXPECT_EQ(sheet.confirmation()->text(), QStringLiteral("Move “beta” to the quarantine?"));
    auto* move = sheet.confirmation()->findChild<QAbstractButton*>(QStringLiteral("confirmMove"));
    ASSERT_NE(move, nullptr);
    // The 5'000'000 bytes given to openFolder() read as 5.00 MB. The only file in beta has 2 MiB,
    // or 2,097,152 bytes, so a sum of the children would read about 2.10 MB and fail here.
    EXPECT_EQ(move->text(), QStringLiteral("Move to the quarantine (5.00 MB)"))
        << "the folder's own size, not the sum of its listed children";
    move->click();
    settle();
    EXPECT_TRUE(sheet.trail().size() == 0) << "back at the category level";
    EXPECT_FALSE(std::filesystem::exists(inHome("Projects/beta")));
}

// Takes one item through the states a row can show: free, held by a job, and left with a problem.
// The finished jobs are then read from the banners, which show a job only in the area it was asked
// in.
TEST_F(DiskViews, RowsShowBusyLabelsAndTheirActionsFollowTheJobs) {
    openedModel();
    const BrowseRow row = writtenReport();

    std::optional<BrowseRow> deleted;
    {
        // The block destroys this row before any job holds the item. The busy row further down is
        // thus built while the job is already running, which tests the first build and not an
        // update.
        BrowserRow widget(model(), row, {{}, {}, [&](const BrowseRow& r) { deleted = r; }});
        auto* buttons = widget.actions().buttons();
        ASSERT_NE(buttons, nullptr);
        EXPECT_TRUE(buttons->deleteButton()->isEnabled());
        EXPECT_TRUE(buttons->archiveButton()->isEnabled())
            << buttons->archiveButton()->toolTip().toStdString();
        buttons->deleteButton()->click();
        ASSERT_TRUE(deleted.has_value());
        EXPECT_EQ(deleted->item.path, row.item.path);
    }
    // The item is in the busy set while the job is working on other.bin, so the row has to say
    // that it waits.
    inject(model().jobs()).mutateArchiveJob([&](ArchiveState& state) {
        state.working = true;
        state.busy.insert(row.item.path);
        state.current = "other.bin";
    });
    BrowserRow busy(model(), row, {});
    EXPECT_TRUE(busy.busy());
    EXPECT_FALSE(busy.isEnabled());
    EXPECT_EQ(busy.actions().busyText(), "Waiting…");

    // The finished job keeps its message, details and outcome, and these make up the notice.
    // askedIn decides which banner may show it.
    inject(model().jobs()).mutateArchiveJob([&](ArchiveState& state) {
        state.busy.clear();
        state.message = "Archived 1 item.";
        state.details = {"a", "b", "c", "d", "e", "f", "g"};
        state.outcome = OutcomeKind::partlyDone;
        state.askedIn = ActionArea::disk;
        state.working = false;
    });
    inject(model().jobs()).mutateCompressionJob([&](CompressState& state) {
        state.message = "Compressed 1 item.";
        state.askedIn = ActionArea::disk;
    });
    // The problem is filed under the item's path, which is how a row finds its own.
    inject(model().removals()).mutateRowProblems([&](std::map<std::string, std::string>& problems) {
        problems[row.item.path] = "Not archived: Editor holds it open.";
    });
    // Disk's jobs are told on Disk, never on Clean up.
    FileActionBanner elsewhere(model().jobs(), ActionArea::cleanup, [](const std::string&) {});
    EXPECT_EQ(elsewhere.archiveNotice(), nullptr);
    EXPECT_EQ(elsewhere.compressNotice(), nullptr);
    EXPECT_TRUE(elsewhere.isHidden());
    FileActionBanner banner(model().jobs(), ActionArea::disk, [](const std::string&) {});
    ASSERT_NE(banner.archiveNotice(), nullptr);
    EXPECT_EQ(banner.archiveNotice()->kind(), design::NoticeKind::warning);
    EXPECT_EQ(banner.archiveNotice()->titleLabel()->text(), "Not everything was done");
    // Seven details on lines of their own give six line breaks. A lower count would mean that some
    // were left out of the notice.
    EXPECT_EQ(banner.archiveNotice()->messageLabel()->text().count(QLatin1Char('\n')), 6);
    EXPECT_EQ(banner.archiveNotice()->actionButton(), nullptr) << "no archive file to show";
    ASSERT_NE(banner.compressNotice(), nullptr);
    // No outcome was set on this job, so its default applies and the notice is plain information,
    // unlike the partly done archive job.
    EXPECT_EQ(banner.compressNotice()->kind(), design::NoticeKind::info);
    // Dismissing acts on the model and not just on the widget: the archive message is cleared
    // there, so a banner built later would not bring it back.
    banner.archiveNotice()->dismissButton()->click();
    EXPECT_FALSE(model().jobs().archiveJob().message.has_value());
    EXPECT_TRUE(model().jobs().compressionJob().message.has_value()) << "the other notice stays";

    // Built after the problem was recorded, so the line has to be there from the first build on.
    BrowserRow withProblem(model(), row, {});
    ASSERT_NE(withProblem.problemLine(), nullptr);
    EXPECT_NE(withProblem.problemLine()->problem(), nullptr);
}

// The row's named actions for assistive technologies follow the same rules as its buttons:
// each is offered exactly when its button is enabled, "Details" always, last.
TEST_F(DiskViews, ARowOffersItsActionsToAssistiveTechnologiesAsItsRulesAllow) {
    openedModel();
    const BrowseRow row = writtenReport();

    // Each callback leaves a line with its name and the item, so one list shows which action ran,
    // in what order and on which row.
    std::vector<std::string> asked;
    BrowserRow widget(model(), row,
                      {{},
                       [&](const BrowseRow& r) { asked.push_back("details " + r.item.name); },
                       [&](const BrowseRow& r) { asked.push_back("delete " + r.item.name); }});
    auto* buttons = widget.actions().buttons();
    ASSERT_NE(buttons, nullptr);
    // The expected names are derived from the buttons, so the test holds whichever of Archive and
    // Compress the rules allow here. Delete is required separately below, so the comparison cannot
    // pass with just the details on both sides.
    QStringList expected;
    for (const auto& [name, button] : {std::pair{"Archive", buttons->archiveButton()},
                                       std::pair{"Compress", buttons->compressButton()},
                                       std::pair{"Delete", buttons->deleteButton()}}) {
        // The row is never shown, so isVisible() would be false for its buttons. isVisibleTo()
        // asks whether a button would be visible if the row were, which is what counts here.
        if (button != nullptr && button->isVisibleTo(&widget) && button->isEnabled()) {
            expected << QString::fromUtf8(name);
        }
    }
    expected << QStringLiteral("Details");
    EXPECT_EQ(design::accessibleActionsOf(widget), expected);
    EXPECT_TRUE(expected.contains(QStringLiteral("Delete")));
    design::runAccessibleActionOf(widget, QStringLiteral("Details"));
    design::runAccessibleActionOf(widget, QStringLiteral("Delete"));
    EXPECT_EQ(asked, (std::vector<std::string>{"details report.bin", "delete report.bin"}));

    // While a job holds the item every rule refuses, and only the details are offered.
    inject(model().jobs()).mutateArchiveJob([&](ArchiveState& state) {
        state.working = true;
        state.busy.insert(row.item.path);
        state.current = "other.bin";
    });
    EXPECT_EQ(design::accessibleActionsOf(widget), QStringList{QStringLiteral("Details")});
    // Running an action by name has to check the rules again, since the caller may still hold a
    // name from before the job began. The two entries recorded earlier must remain the only ones.
    design::runAccessibleActionOf(widget, QStringLiteral("Delete"));
    EXPECT_EQ(asked.size(), 2u) << "a refused action does nothing";
}

// Each change of what the screen shows reaches it through the area that holds it, without the
// screen being made again: the index's scans, browser and overview, the Clean up list, the
// quarantine's size and what was moved away.
// Every folder of the trail is drawn whole while the trail fits: a link's width is its text's
// fractional advance rounded up, never down. A trail too long for its place folds its middle
// folders and keeps the current one whole.
TEST_F(DiskViews, TheTrailShowsEveryFolderWholeWhileItFits) {
    openedModel();
    StorageView view(model());
    view.resize(1200, 900);
    view.show();
    settle();
    // Skips the first button, which leads back to the scanned roots and is not a folder. The list
    // is read anew on each call, because a change of the crumbs may replace the buttons.
    const auto links = [&] {
        const auto& buttons = view.browser()->trailButtons();
        return std::vector<QAbstractButton*>(buttons.begin() + 1, buttons.end());
    };
    // Text widths are fractional while widgets have whole pixels. A text of 61.3 pixels needs a
    // link of 62; at 61 its end would be cut.
    const auto textWidth = [](const QAbstractButton& link) {
        return static_cast<int>(
            std::ceil(QFontMetricsF(link.font()).horizontalAdvance(link.text())));
    };
    // The browser shows once the index has roots.
    inject(model().index()).setRoots({folder(1, "Scanned")});
    inject(model().index())
        .setCrumbs({folder(2, "au7user"), folder(3, "Projects"), folder(4, "big-tree"),
                    folder(5, ".cache")});
    settle();
    ASSERT_EQ(links().size(), 4u);
    for (const auto* link : links()) {
        EXPECT_TRUE(link->isVisible()) << link->text().toStdString();
        EXPECT_GE(link->width(), textWidth(*link)) << link->text().toStdString() << " is cut";
    }

    // Twelve long folders do not fit: the middle ones fold, the first and the current stay.
    std::vector<IndexedItem> deep;
    // The ids run from 10 to 21, clear of the ids 1 to 5 used above, so no new folder can be taken
    // for an old one.
    for (int at = 0; at < 12; ++at) {
        deep.push_back(folder(10 + at, "A folder with a rather long name " + std::to_string(at)));
    }
    inject(model().index()).setCrumbs(deep);
    settle();
    // Twelve buttons are still expected although they do not fit: folded folders are hidden, not
    // removed, so positions in this list match positions in the trail.
    const auto shown = links();
    ASSERT_EQ(shown.size(), 12u);
    EXPECT_TRUE(shown.front()->isVisible());
    EXPECT_TRUE(shown.back()->isVisible());
    EXPECT_TRUE(shown.back()->isVisible()) << "the current folder stays";
    EXPECT_FALSE(shown[5]->isVisible()) << "a middle folder folds first";
}

// A current folder of 60 characters in the window at three widths, down to the smallest, read
// from the drawn widgets: every part lies inside the trail at the width the rules gave it, a
// shortened name ends in an ellipsis, the longest name is the one shortened, and a folded
// folder is named in the menu of the "…" crumb that stands for it.
TEST_F(DiskViews, TheTrailFoldsBehindAnEllipsisAndDrawsEachCrumbAtItsWidth) {
    openedModel();
    model().setSection(AppSection::disk);
    MainWindow window(model());
    window.show();
    const std::string current = "kestrin-release-notes-and-long-folder-names-of-the-2026-plan";
    // The widths chosen below depend on how long this name is, so an edit of the text that changes
    // its length stops the test here.
    ASSERT_EQ(current.size(), 60u);
    inject(model().index()).setRoots({folder(1, "au7user")});
    inject(model().index())
        .setCrumbs({folder(2, "au7user"), folder(3, "Projects"), folder(4, current)});
    settle();
    auto* browser = window.findChild<FolderBrowser*>();
    ASSERT_NE(browser, nullptr);
    CrumbTrail& trail = browser->trail();
    // Measures a text in the link's own font, rounded up to whole pixels, so that it can be
    // compared with the widget's width.
    const auto advance = [](const design::LinkButton& link, const QString& text) {
        return static_cast<int>(std::ceil(QFontMetricsF(link.font()).horizontalAdvance(text)));
    };
    const auto cut = [](const design::LinkButton& link) { return link.shownText() != link.text(); };
    // What the trail draws at the window's width, checked part by part; the folded folders.
    const auto drawnAt = [&](const char* name, int width) {
        SCOPED_TRACE(name);
        window.resize(width, 900);
        settle();
        std::vector<QWidget*> parts;
        // Only direct children are taken, so their positions share the trail's coordinates and can
        // be compared. They are sorted by x because the order of child widgets need not be the
        // order on screen.
        for (auto* part : trail.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (part->isVisible()) {
                parts.push_back(part);
            }
        }
        std::sort(parts.begin(), parts.end(),
                  [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        // The first free pixel after the parts seen so far. QRect::right() is the last pixel
        // inside, hence the plus one: a part at x 0 with width 40 has its right at 39, and the
        // next may start at 40.
        int end = 0;
        for (const auto* part : parts) {
            EXPECT_GE(part->x(), end) << "parts overlap";
            end = part->geometry().right() + 1;
        }
        EXPECT_LE(end, trail.width()) << "a part reaches past the trail";
        // The roots link has to obey the same width rules, though it is kept apart from the
        // folders and takes no part in the comparison of lengths below.
        std::vector<const design::LinkButton*> links{&trail.rootsLink()};
        links.insert(links.end(), trail.folderLinks().begin(), trail.folderLinks().end());
        for (const auto* link : links) {
            if (!link->isVisible()) {
                continue;
            }
            const QString shown = link->shownText();
            // Measures what is drawn, not the full name, so a shortened link has to fit as well.
            EXPECT_LE(advance(*link, shown), link->width()) << shown.toStdString();
            if (cut(*link)) {
                EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
            } else {
                EXPECT_GE(link->width(), advance(*link, link->text())) << shown.toStdString();
            }
        }
        // The longest name goes first: no folder left whole is wider than a shortened one.
        for (const auto* shortened : trail.folderLinks()) {
            // Each shortened folder is compared with each whole one that is visible. A whole name
            // wider than a shortened one would mean that the space was taken from the wrong
            // folder.
            for (const auto* whole : trail.folderLinks()) {
                if (shortened->isVisible() && whole->isVisible() && cut(*shortened) &&
                    !cut(*whole)) {
                    EXPECT_LE(whole->width(), shortened->width()) << whole->text().toStdString();
                }
            }
        }
        // The "…" crumb shows exactly when folders are folded, and its menu names them.
        std::vector<std::string> hidden;
        // Collected in the order of the trail, so the comparison with the menu checks the order of
        // its entries too.
        for (const auto* link : trail.folderLinks()) {
            if (!link->isVisible()) {
                hidden.push_back(link->text().toStdString());
            }
        }
        EXPECT_EQ(trail.foldedLink().isVisible(), !hidden.empty());
        std::vector<std::string> named;
        for (const auto* action : trail.foldedMenu().actions()) {
            named.push_back(action->text().toStdString());
        }
        EXPECT_EQ(named, hidden);
        EXPECT_TRUE(trail.folderLinks().back()->isVisible()) << "the current folder stays";
        return hidden;
    };
    const auto& links = trail.folderLinks();
    ASSERT_EQ(links.size(), 3u);

    // At this width nothing is folded yet the long name is already cut: shortening comes before
    // folding.
    EXPECT_TRUE(drawnAt("wide", 1600).empty());
    EXPECT_FALSE(cut(*links[0]));
    EXPECT_FALSE(cut(*links[1]));
    EXPECT_TRUE(cut(*links[2])) << "the long name shortens first";

    // Narrower, the middle folder goes into the menu, while the first one and the current one keep
    // their places.
    EXPECT_EQ(drawnAt("narrower", 1100), std::vector<std::string>{"Projects"});
    EXPECT_FALSE(cut(*links[0]));

    // The layout sets the window's minimum size when it is activated. Doing so first makes
    // minimumWidth() reflect the present contents when it is used as the narrowest width.
    window.layout()->activate();
    EXPECT_FALSE(drawnAt("smallest", window.minimumWidth()).empty());

    // The menu of the "…" crumb opens the folded folder.
    window.resize(1100, 900);
    settle();
    ASSERT_FALSE(trail.foldedMenu().actions().isEmpty());
    trail.foldedMenu().actions().front()->trigger();
    settle();
    // Opening Projects cuts the trail behind it: of the three crumbs the current folder drops out,
    // and the first two remain.
    ASSERT_EQ(model().index().crumbs().size(), 2u);
    EXPECT_EQ(model().index().crumbs().back().name, "Projects");
}

// Changes one area at a time and reads the one part of the screen that should follow. The steps
// build on each other, so an expected text also contains what earlier steps put there, and moving
// a step changes the texts after it.
TEST_F(DiskViews, EachAreaItShowsReachesTheScreen) {
    openedModel();
    // The volume is set up before the screen is made, because the status line begins with its used
    // and free space. The snapshot is read, changed and put back whole, so its other values stay.
    auto snapshot = model().live().snapshot();
    snapshot.disk.volumes = {testing::rootVolume()};
    inject(model().live()).setSnapshot(snapshot);
    StorageView view(model());
    view.resize(1300, 1000);
    view.show();
    settle();
    // The starting point matters: with no overview and no roots, whatever appears later must come
    // from a step of the table.
    ASSERT_EQ(view.spaceCard(), nullptr);
    ASSERT_FALSE(view.notScannedNotice()->isHidden());

    IndexedItem projects;
    projects.id = 2;
    projects.path = inHome("Projects");
    projects.name = "Projects";
    projects.kind = ItemKind::directory;
    const auto rowOf = [&](std::int64_t id, const std::string& name) {
        BrowseRow row;
        row.item.id = id;
        row.item.path = inHome("Projects/" + name);
        row.item.name = name;
        row.item.kind = ItemKind::file;
        row.item.allocatedSize = 4096;
        return row;
    };
    StorageOverview overview;
    overview.hasScanData = true;
    // This count alone gives the notice of one folder. The list of two folders injected later
    // takes over from it.
    overview.unreadableDirectories = 1;
    CleanupProposal build;
    build.id = "build";
    build.path = inHome("Projects/alpha/build");
    // 2'000'000'000 bytes read as 2.00 GB in the status line, until the path is recorded as
    // removed.
    build.size.estimatedReclaimable = 2'000'000'000;
    build.autoSelectable = true;
    ScanProgress progress;
    progress.itemsScanned = 1'234;

    const auto text = [](const QLabel* label) {
        return label == nullptr ? QStringLiteral("(none)") : label->text();
    };
    // Each reader turns one part of the screen into text, so a step can be a plain comparison.
    // They are named std::function objects because the table keeps just a reference to each, so
    // they have to live as long as it does.
    const std::function<QString()> browser = [&] {
        return view.browser()->isHidden() || !view.notScannedNotice()->isHidden()
                   ? QStringLiteral("not scanned")
                   : QStringLiteral("browser");
    };
    // When the list shows its empty label, that text stands in for the names. The same reader can
    // then check the loading and nothing found states as well as real rows.
    const std::function<QString()> rows = [&] {
        QStringList names;
        for (const auto* row : view.browser()->rows()) {
            names << QString::fromStdString(row->row().item.name);
        }
        return view.browser()->emptyLabel().isHidden() ? names.join(QStringLiteral(", "))
                                                       : view.browser()->emptyLabel().text();
    };
    const std::function<QString()> trail = [&] {
        QStringList names;
        for (const auto* button : view.browser()->trailButtons()) {
            names << button->text();
        }
        return names.join(QStringLiteral(" > "));
    };
    // Parts that are absent add nothing, so the result lists exactly the ones on the screen, in
    // the order tested here. A step that removes a part is seen by its name going missing.
    const std::function<QString()> cards = [&] {
        QStringList shown;
        if (view.scanButton() != nullptr) {
            shown << view.scanButton()->text();
        }
        if (view.spaceCard() != nullptr) {
            shown << QStringLiteral("space");
        }
        if (view.systemDataCard() != nullptr) {
            shown << QStringLiteral("system data");
        }
        if (view.unreadableFoldersNotice() != nullptr) {
            shown << view.unreadableFoldersNotice()->titleLabel()->text();
        }
        return shown.join(QStringLiteral(", "));
    };
    const std::function<QString()> status = [&] { return view.header().subtitleLabel()->text(); };
    // The panel comes first and the message is read only without one. A hidden area is reported as
    // such, so it cannot be mistaken for an empty message.
    const std::function<QString()> scan = [&] {
        const ScanControls& controls = *view.scanControls();
        if (controls.isHidden()) {
            return QStringLiteral("(hidden)");
        }
        return controls.progressPanel() != nullptr
                   ? controls.progressPanel()->titleLabel()->text() + QStringLiteral(": ") +
                         controls.progressPanel()->detailLabel()->text()
                   : text(controls.messageLabel());
    };
    const std::function<QString()> opening = [&] {
        return view.initErrorNotice()->isHidden() ? QStringLiteral("(opened)")
                                                  : view.initErrorNotice()->messageLabel()->text();
    };
    const QString disk = QStringLiteral("Debian: 364 GB used, 148 GB free.");

    IndexModel& index = model().index();
    const struct {
        const char* change;
        std::function<void()> make;
        const std::function<QString()>& read;
        QString shows;
    } steps[] = {
        {"index roots", [&] { inject(index).setRoots({projects}); }, browser, "browser"},
        {"index rows",
         [&] {
             inject(index).setRows({rowOf(3, "a.bin"), rowOf(4, "b.bin")});
         },
         rows, "a.bin, b.bin"},
        {"index crumbs", [&] { inject(index).setCrumbs({projects}); }, trail,
         "Scanned roots > Projects"},
        {"index search", [&] { inject(index).setSearchResults({{rowOf(4, "b.bin")}}); }, rows,
         "b.bin"},
        {"index search finds nothing",
         [&] { inject(index).setSearchResults(std::vector<BrowseRow>{}); }, rows,
         QString::fromUtf8(FolderBrowserText::nothingIndexed)},
        {"index refresh", [&] { inject(index).setLoading(true); }, rows,
         QString::fromUtf8(FolderBrowserText::loading)},
        {"index overview", [&] { inject(index).setOverview(overview); }, cards,
         "Scan again, space, system data, 1 folder could not be read"},
        {"index unreadable folders",
         [&] {
             // Two folders are listed while the overview still counts one, so the title has to
             // come from the list for the expected text to appear.
             inject(index).setUnreadableFolders(
                 {UnreadableFolder{inHome("Projects/beta"), UnreadableReason::ownerLockedOut},
                  UnreadableFolder{inHome("Projects/gamma"), UnreadableReason::ownerLockedOut}});
         },
         cards, "Scan again, space, system data, 2 folders could not be read"},
        {"index system data", [&] { inject(index).setSystemData(std::nullopt); }, cards,
         "Scan again, space, 2 folders could not be read"},
        {"clean up list", [&] { inject(model().cleanup()).setProposals({build}); }, status,
         disk + " 2.00 GB of it can go."},
        {"quarantine size", [&] { inject(model().quarantine()).setQuarantineBytes(5'000'000); },
         status, disk + " 2.00 GB of it can go. 5.00 MB waits in the Quarantine."},
        {"moved away",
         [&] {
             // The proposal stays in the Clean up list; only its path is marked as gone. The
             // status line must leave it out of the sum, and since it was the only one, the phrase
             // about what can go disappears altogether.
             inject(model().removals()).mutateRemovedPaths([&](std::set<std::string>& paths) {
                 paths.insert(build.path);
             });
         },
         status, disk + " 5.00 MB waits in the Quarantine."},
        {"index scan starts", [&] { inject(index).setScanning(true); }, cards, "space"},
        {"index scan kind", [&] { inject(index).setScanKind(ScanKind::developer); }, scan,
         "Developer scan in progress: 0 items read in 0s. Scanning only reads."},
        {"index scan progress", [&] { inject(index).setProgress(progress); }, scan,
         "Developer scan in progress: 1,234 items read in 0s. Scanning only reads."},
        {"index scan message",
         [&] {
             // Scanning is ended together with the message, because the reader takes the message
             // only once the progress panel is gone.
             inject(index).setScanning(false);
             inject(index).setScanMessage("The scan was cancelled.");
         },
         scan, "The scan was cancelled."},
        {"the storage side fails to open",
         [&] {
             model().mutateStorage([](StorageServices& state) {
                 state.initError = "The storage index could not be opened.";
             });
         },
         opening, "The storage index could not be opened."},
    };
    // EXPECT lets the remaining steps run after a mismatch, and the step's name says which change
    // did not reach the screen.
    for (const auto& step : steps) {
        step.make();
        settle();
        EXPECT_EQ(step.read().toStdString(), step.shows.toStdString()) << step.change;
    }
}

// The browser's rows and an item's detail sheet follow the Clean up area's removals of their
// item as they change, without being made again: a removal under way, an item that stayed,
// and what was moved away.
TEST_F(DiskViews, TheBrowserAndTheDetailSheetFollowTheRemovalsOfTheirItems) {
    openedModel();
    const BrowseRow report = writtenReport();
    // The second row is a copy with its own id, path and name, and no file is written for it. It
    // serves as the neighbour that must stay unaffected while the first item changes.
    BrowseRow other = report;
    other.item.id = 8;
    other.item.path = inHome("Documents/other.bin");
    other.item.name = "other.bin";
    // The rows are set directly, so the browser lists two known items without a scan.
    inject(model().index()).setRows({report, other});
    FolderBrowser browser(model(), {}, {});
    browser.resize(1200, 800);
    browser.show();
    ItemDetailSheet sheet(model(), report, {});
    settle();
    ASSERT_EQ(browser.rows().size(), 2u);
    ASSERT_NE(sheet.deleteButton(), nullptr);

    // Puts both widgets into one line, for example "report.bin busy, other.bin, no delete". A
    // change that reaches the browser but not the sheet, or the wrong row, then fails the
    // comparison.
    const auto shown = [&] {
        std::string text;
        for (const auto* row : browser.rows()) {
            text += row->row().item.name + (row->busy() ? " busy" : "") +
                    (row->problemLine() != nullptr && row->problemLine()->problem() != nullptr
                         ? " stayed"
                         : "") +
                    ", ";
        }
        return text + (sheet.deleteButton()->isEnabled() ? "delete" : "no delete");
    };
    CleanupRemovals& removals = model().removals();
    const auto removing = [&](bool on) {
        inject(removals).mutateRemovingPaths([&](std::set<std::string>& paths) {
            // insert() and erase() return different types, so both branches are cast to void to
            // make the conditional expression valid.
            on ? (void)paths.insert(report.item.path) : (void)paths.erase(report.item.path);
        });
    };
    const struct {
        const char* change;
        std::function<void()> make;
        std::string shows;
    } steps[] = {
        {"its removal starts", [&] { removing(true); }, "report.bin busy, other.bin, no delete"},
        {"its removal ends", [&] { removing(false); }, "report.bin, other.bin, delete"},
        {"it stayed",
         [&] {
             inject(removals).mutateRowProblems([&](std::map<std::string, std::string>& problems) {
                 problems[report.item.path] = "It could not be moved.";
             });
         },
         "report.bin stayed, other.bin, delete"},
        {"it was moved away",
         [&] {
             // The index still holds both injected rows. The browser itself has to leave out the
             // item whose path was moved away.
             inject(removals).mutateRemovedPaths(
                 [&](std::set<std::string>& paths) { paths.insert(report.item.path); });
         },
         "other.bin, delete"},
    };
    for (const auto& step : steps) {
        step.make();
        settle();
        EXPECT_EQ(shown(), step.shows) << step.change;
    }

    // A removal that waits for the running action reads apart from one under way.
    const auto labelled = [&] {
        std::string text;
        for (const auto* row : browser.rows()) {
            const auto& busy = row->actions().busyText();
            text += row->row().item.name + (busy ? " (" + *busy + ")" : "") + "; ";
        }
        return text;
    };
    const std::string name = other.item.name;
    const struct {
        const char* change;
        std::function<void()> make;
        std::string shows;
    } queued[] = {
        {"its removal waits for the running action",
         [&] {
             // Two records decide the label. The removing paths make the row busy, and a place in
             // the queue turns that into waiting. Clearing the queue alone, as the next step does,
             // leaves the item busy and moving.
             inject(removals).mutateRemovingPaths(
                 [&](std::set<std::string>& paths) { paths.insert(other.item.path); });
             inject(removals).mutatePathRemovalQueue([&](std::vector<PathRemoval>& queue) {
                 queue.push_back({{other.item.path}, name, Date{}});
             });
         },
         name + " (" + ItemActionText::waiting + "); "},
        {"it leaves the queue to move",
         [&] {
             inject(removals).mutatePathRemovalQueue(
                 [](std::vector<PathRemoval>& queue) { queue.clear(); });
         },
         name + " (" + ItemActionText::moving + "); "},
        {"its removal ends",
         [&] {
             inject(removals).mutateRemovingPaths(
                 [&](std::set<std::string>& paths) { paths.erase(other.item.path); });
         },
         name + "; "},
    };
    for (const auto& step : queued) {
        step.make();
        settle();
        EXPECT_EQ(labelled(), step.shows) << step.change;
    }
}

// The category sheet follows the Clean up area's removals of its items as they change, without
// being made again: a removal under way, by the proposal or by its path, and what was moved away.
TEST_F(DiskViews, TheCategorySheetFollowsTheRemovalsOfItsItems) {
    openedModel();
    // Id and path are deliberately different, the bare name against Projects/name/build. A removal
    // can be recorded under either, and the steps below have to show that each finds the right
    // line.
    const auto proposal = [&](const std::string& name) {
        CleanupProposal made;
        made.id = name;
        made.path = inHome("Projects/" + name + "/build");
        made.title = name;
        made.size.allocated = 2 * mebibyte;
        made.classification.category = DataCategory::buildArtifact;
        return made;
    };
    const CleanupProposal alpha = proposal("alpha");
    const CleanupProposal beta = proposal("beta");
    CategorySheet sheet(model(), DataCategory::buildArtifact, [](const std::string&) {});
    // The items are handed in directly, so the sheet lists them although nothing was written to
    // disk for them.
    sheet.showItems({alpha, beta});
    settle();
    ASSERT_EQ(sheet.lines().size(), 2u);

    const auto shown = [&] {
        std::string text;
        for (const auto* line : sheet.lines()) {
            text += line->content().title +
                    (line->busyText() ? " (" + *line->busyText() + ")" : std::string()) + "; ";
        }
        return text;
    };
    // The texts come from the constants the widgets' own labels are compared with, so a new
    // wording does not have to be repeated in each step.
    const std::string moving = std::string(" (") + ItemActionText::moving + ")";
    const std::string waiting = std::string(" (") + ItemActionText::waiting + ")";
    CleanupRemovals& removals = model().removals();
    const struct {
        const char* change;
        std::function<void()> make;
        std::string shows;
    } steps[] = {
        {"a proposal's removal starts", [&] { inject(removals).setRemoving({"beta"}); },
         "alpha; beta" + moving + "; "},
        {"it ends", [&] { inject(removals).setRemoving({}); }, "alpha; beta; "},
        {"a path's removal starts",
         [&] {
             // Recorded under the path this time, where the step for beta used the proposal's id.
             // Both have to give the same label.
             inject(removals).mutateRemovingPaths(
                 [&](std::set<std::string>& paths) { paths.insert(alpha.path); });
         },
         "alpha" + moving + "; beta; "},
        {"it waits for the running action",
         [&] {
             // The path is still among the removing ones, so the line changes from moving to
             // waiting because of the queue alone.
             inject(removals).mutatePathRemovalQueue([&](std::vector<PathRemoval>& queue) {
                 queue.push_back({{alpha.path}, alpha.title, Date{}});
             });
         },
         "alpha" + waiting + "; beta; "},
        {"it leaves the queue to move",
         [&] {
             inject(removals).mutatePathRemovalQueue(
                 [](std::vector<PathRemoval>& queue) { queue.clear(); });
         },
         "alpha" + moving + "; beta; "},
        {"it was moved away",
         [&] {
             // Both changes are made before the loop settles once, so what is read is their joint
             // result: the line is gone, not just free again.
             inject(removals).mutateRemovingPaths(
                 [](std::set<std::string>& paths) { paths.clear(); });
             inject(removals).mutateRemovedPaths(
                 [&](std::set<std::string>& paths) { paths.insert(alpha.path); });
         },
         "beta; "},
    };
    for (const auto& step : steps) {
        step.make();
        settle();
        EXPECT_EQ(shown(), step.shows) << step.change;
    }
}

// A desktop entry proposed in a category sheet is an installed application: it goes as the
// Apps screen removes it, so the change is told by the application's name ("Moved Obsidian…"),
// not by the entry's file name.
TEST_F(DiskViews, ACategorySheetRemovesADesktopEntryAsTheAppsScreenDoes) {
    openedModel();
    // The entry has to exist on disk, since the removal below really moves it.
    writeFile(".local/share/applications/obsidian.desktop", 200);
    InstalledApp obsidian;
    obsidian.bundleID = "obsidian";
    obsidian.name = "Obsidian";
    obsidian.path = inHome(".local/share/applications/obsidian.desktop");
    // The graph tells the model that this path belongs to an installed application. Without it the
    // proposal would be an ordinary file, and nothing would link it to a name.
    auto graph = std::make_shared<OwnershipGraph>();
    graph->apps = {obsidian};
    inject(model().apps()).setGraph(graph);
    CleanupProposal entry;
    entry.id = "obsidian";
    entry.path = obsidian.path;
    // The title is the file name on purpose. The application's name appears only in the graph, so
    // finding it in the audit log proves that the removal went through the application.
    entry.title = "obsidian.desktop";
    entry.size.allocated = 4096;
    entry.classification.category = DataCategory::userDocument;
    entry.classification.risk = RiskLevel::low;
    CategorySheet sheet(model(), DataCategory::userDocument, [](const std::string&) {});
    sheet.showItems({entry});
    settle();
    ASSERT_EQ(sheet.lines().size(), 1U);
    ASSERT_NE(sheet.lines().front()->actions(), nullptr);
    ASSERT_NE(sheet.lines().front()->actions()->deleteButton(), nullptr);
    sheet.lines().front()->actions()->deleteButton()->click();
    ASSERT_NE(sheet.confirmation(), nullptr);
    // The button is chosen by its role, not its text. The loop stops after the click, because
    // clicking a button of a message box closes it.
    for (auto* button : sheet.confirmation()->buttons()) {
        if (sheet.confirmation()->buttonRole(button) == QMessageBox::DestructiveRole) {
            button->click();
            break;
        }
    }
    settle();
    // The log may hold other entries as well, so one match is enough. Action, target and detail
    // must agree within the same entry, since a file's removal could share the path but not the
    // other two.
    const auto entries = model().audit()->entries(50);
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const AuditEntry& one) {
        return one.action == ChangeText::appNameAction && one.target == obsidian.path &&
               one.detail == std::optional<std::string>("Obsidian");
    })) << "the removal went as the Apps screen's, named by the application";
}

} // namespace
} // namespace orvane
