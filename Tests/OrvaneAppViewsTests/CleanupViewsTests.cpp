/*
 * Drives the clean-up screen with a real model and checks what its widgets show. Most tests put
 * made-up proposals and flags straight into the model's areas, build the screen, then click or
 * change state and read the rows, tabs, notices and labels again. Two tests move real files into
 * the quarantine and look at the disk afterwards. A click or model change reaches the widgets
 * either at once through rebuild() or on a later turn of the event loop, so each check has to
 * follow one or the other.
 */
#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/KeycapButton.hpp"
#include "OrvaneApp/Design/LinkButton.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/PageHeader.hpp"
#include "OrvaneApp/Design/Pager.hpp"
#include "OrvaneApp/Design/PointerOnHover.hpp"
#include "OrvaneApp/Design/ProgressPanel.hpp"
#include "OrvaneApp/Design/SearchField.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovalsInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupStateInjection.hpp"
#include "OrvaneApp/Model/Index/IndexStateInjection.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineStateInjection.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Views/Cleanup/CategoryTabs.hpp"
#include "OrvaneApp/Views/Cleanup/CleanupReviewSheet.hpp"
#include "OrvaneApp/Views/Cleanup/CleanupText.hpp"
#include "OrvaneApp/Views/Cleanup/CleanupView.hpp"
#include "OrvaneApp/Views/Cleanup/ProposalListRules.hpp"
#include "OrvaneApp/Views/Cleanup/ProposalRow.hpp"
#include "OrvaneApp/Views/Cleanup/RecommendedBar.hpp"
#include "OrvaneApp/Views/Cleanup/ToolCleanupsCard.hpp"
#include "OrvaneApp/Views/Disk/ItemActionRules.hpp"
#include "OrvaneApp/Views/Disk/RowProblemLine.hpp"
#include "OrvaneApp/Views/SegmentedPicker.hpp"
#include "OrvaneApp/Views/Shell/SectionView.hpp"
#include "OrvaneAppModelTests/RemovalModelSupport.hpp"

#include <QAbstractButton>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <set>

namespace orvane {
namespace {

using testing::RemovalModelTest;

// Fills the view's callback parameter with a function that does nothing, as no test here looks at
// revealing an item.
void noReveal(const std::string&) {}

// Searches the whole tree below the parent, not just its direct children, and returns the first
// button whose text matches exactly. The result is null when no title matches, so a caller that is
// unsure checks it before clicking.
QAbstractButton* buttonTitled(QWidget& parent, const QString& text) {
    for (auto* found : parent.findChildren<QAbstractButton*>()) {
        if (found->text() == text) {
            return found;
        }
    }
    return nullptr;
}

// Gives the ids from top to bottom for the rows that exist now, which means the current page: with
// 121 proposals the first page yields 50 ids.
std::vector<std::string> rowIDs(const ProposalList& list) {
    std::vector<std::string> ids;
    for (const auto* row : list.rows()) {
        ids.push_back(row->proposalId());
    }
    return ids;
}

// The labels carry their counts, as in "Recommended 120", so comparing them checks the order of
// the segments and the figures together.
QStringList segmentLabels(const SegmentedPicker& picker) {
    QStringList labels;
    for (std::size_t index = 0; index < picker.count(); ++index) {
        labels << picker.segment(static_cast<int>(index))->text();
    }
    return labels;
}

// Adds no state to the base fixture, just ways to make proposals, put them on the screen and wait.
// A test either injects its data with listed() and show(), or scans real files and waits with
// buildList().
class CleanupViews : public RemovalModelTest {
protected:
    // A proposal of `bytes` for a path that need not exist.
    static CleanupProposal listed(const std::string& id, std::int64_t bytes,
                                  DataCategory category = DataCategory::cache,
                                  bool recommended = true) {
        // Everything is derived from the id: "a" gets the path "/nowhere/a" and the title "a".
        // Tests rely on this when they name a removed path or compare a row's title with its id.
        // The function is static so that lambdas without a capture can call it too.
        CleanupProposal made;
        made.id = id;
        made.path = "/nowhere/" + id;
        made.displayPath = "~/" + id;
        made.title = id;
        made.size.allocated = bytes;
        // Both sizes are the same, so one number settles a proposal's place in the list and its
        // share in the totals.
        made.size.estimatedReclaimable = bytes;
        made.classification.category = category;
        made.classification.risk = RiskLevel::safe;
        // This flag, not the risk level, is what the tests vary to put a proposal inside or
        // outside the Recommended filter.
        made.autoSelectable = recommended;
        return made;
    }

    // The storage side shows a full scan and `proposals`.
    void show(std::vector<CleanupProposal> proposals) {
        StorageOverview overview;
        // Without scan data the screen shows its scan card instead of the list. The full-home root
        // below keeps the notice about a partial scan away; a developer root brings it up.
        overview.hasScanData = true;
        ScanRootRecord root;
        root.kind = ScanKind::fullHome;
        overview.scannedRoots = {root};
        inject(model().index()).setOverview(overview);
        inject(model().cleanup()).setProposals(std::move(proposals));
    }

    // The caller owns the screen, which is built on the fixture's model. Held in a local of the
    // test body, it is destroyed before the fixture and its model are.
    std::unique_ptr<CleanupView> view(CleanupLaunchPresets presets = {}) {
        auto made = std::make_unique<CleanupView>(model(), presets, noReveal);
        // A large, shown window gives the layouts real geometry, which the tests that map
        // positions between widgets depend on.
        made->resize(1300, 1200);
        made->show();
        return made;
    }

    // Two passes, because events delivered in the first one can start further work, whose results
    // then need a second wait and a second delivery.
    void settle() {
        finish();
        QCoreApplication::processEvents();
        finish();
        QCoreApplication::processEvents();
    }

    // Background work posts more work several times over; rounds end when nothing runs.
    void buildList() {
        // The bound turns work that never ends into a reported failure instead of a test that
        // hangs.
        for (int round = 0; round < 200; ++round) {
            settle();
            // All the loading flags and the thread pool have to be idle in the same round. One
            // flag alone is not enough, since the end of one job can start the next.
            if (!model().cleanup().proposalsLoading() && !model().apps().graphLoading() &&
                !model().cleanup().protectedFoldersLoading() && !model().actionGate().working() &&
                !model().cleanup().modelTask() &&
                QThreadPool::globalInstance()->activeThreadCount() == 0) {
                // A worker may have posted its result just before it went idle, so one more pass
                // delivers what is still queued.
                settle();
                return;
            }
        }
        // This failure is not fatal: the calling test goes on, and its later checks then report on
        // a half-finished state.
        ADD_FAILURE() << "the model's work did not come to an end";
    }
};

// show() is deliberately not called, so the model has no scan data and the screen is in its first
// state.
TEST_F(CleanupViews, BeforeAScanOnlyTheScanCardAsksForOne) {
    auto screen = view();
    EXPECT_EQ(screen->header().titleLabel()->text(), QStringLiteral("Clean up"));
    EXPECT_EQ(screen->header().subtitleLabel()->text(),
              QStringLiteral("Scan this computer to see what can go. Scanning only reads, and "
                             "takes a few minutes."));
    // Before a scan the picker does not exist at all, which is why it is compared with null,
    // whereas the list's parts below exist and are hidden.
    EXPECT_EQ(screen->filterPicker(), nullptr);
    ASSERT_NE(screen->scanButton(), nullptr);
    EXPECT_EQ(screen->scanButton()->text(), QStringLiteral("Scan this computer"));
    const ProposalList& list = screen->list();
    EXPECT_FALSE(list.scanFirstCard().isHidden());
    // isHidden() reports a widget that was itself hidden, not one that is out of sight because of
    // a parent, so each part has to be hidden in its own right.
    const std::vector<const QWidget*> hidden{&list.partialNotice(),     &list.progressPanel(),
                                             &list.deciderNotice(),     &list.recommendedBar(),
                                             &list.attachmentsNotice(), &list.listCard(),
                                             &list.toolSlot()};
    for (const QWidget* part : hidden) {
        EXPECT_TRUE(part->isHidden()) << part->objectName().toStdString();
    }
    EXPECT_TRUE(screen->initErrorNotice().isHidden());
    EXPECT_TRUE(screen->recoveryNotice().isHidden());
    EXPECT_TRUE(screen->lastResultNotice().isHidden());
}

TEST_F(CleanupViews, FiltersSearchCategoriesAndPagesOverTheVisibleProposals) {
    std::vector<CleanupProposal> proposals;
    for (int index = 0; index < 120; ++index) {
        // Ids and sizes rise together, from c100 with 10,000 bytes to c219 with 10,119. Sorted by
        // size, largest first, c219 leads this group and c100 ends it.
        proposals.push_back(listed("c" + std::to_string(100 + index), 10'000 + index));
    }
    auto folder = listed("folder", 5'000'000);
    // A proposal that contains others is listed but left out of the recommended count. That is why
    // 121 recommended proposals give the label "Recommended 120" while the list still pages over
    // 121 rows.
    folder.containsOtherProposals = true;
    proposals.push_back(folder);
    // Not recommended, so it is missing from the first filter and its tabs, and second by size
    // once everything is listed.
    auto log = listed("log", 900'000, DataCategory::log, false);
    proposals.push_back(log);
    show(proposals);
    auto screen = view();
    ProposalList& list = screen->list();

    // Recommended first: its segment is on, the folder row leads, 50 rows a page.
    ASSERT_NE(screen->filterPicker(), nullptr);
    EXPECT_EQ(segmentLabels(*screen->filterPicker()),
              (QStringList{"Recommended 120", "Everything 122"}));
    EXPECT_EQ(screen->filterPicker()->current(), 0);
    EXPECT_EQ(list.rows().size(), 50u);
    EXPECT_EQ(rowIDs(list).front(), "folder");
    // 121 rows at 50 a page make pages of 50, 50 and 21.
    EXPECT_EQ(list.pager().pages(), 3);
    EXPECT_FALSE(list.recommendedBar().isHidden());
    EXPECT_TRUE(list.recommendedBar().lineLabel()->text().startsWith(
        QStringLiteral("120 recommended items, ")));
    ASSERT_NE(list.categoryTabs(), nullptr);
    EXPECT_EQ(list.categoryTabs()->tabs().size(), 2u) << "All and Caches";

    // The last page, then a smaller list: the last page shows without a page change.
    list.pager().nextButton()->click();
    // Called by hand, rebuild() applies the click at once, so the next click acts on a pager that
    // already stands on the second page.
    screen->rebuild();
    list.pager().nextButton()->click();
    screen->rebuild();
    // Pages count from zero, so 2 is the third page, holding the 121 - 100 = 21 smallest items.
    EXPECT_EQ(screen->page(), 2);
    EXPECT_EQ(list.rows().size(), 21u);
    EXPECT_EQ(rowIDs(list).back(), "c100");

    // Everything: the page goes back to the first, the log joins and gets its tab.
    screen->filterPicker()->segment(1)->click();
    screen->rebuild();
    // The filter's number is not always its segment's position. Everything is filter 1 and stands
    // at position 1 here, but at position 2 once a model decides and "Your call" comes between.
    EXPECT_EQ(screen->filter(), 1);
    EXPECT_EQ(screen->page(), 0);
    EXPECT_EQ(screen->filterPicker()->current(), 1);
    // The folder's 5,000,000 bytes come first, then the log's 900,000, then the small caches.
    EXPECT_EQ(rowIDs(list)[1], "log");
    ASSERT_EQ(list.categoryTabs()->tabs().size(), 3u);
    EXPECT_EQ(list.categoryTabs()->tabs()[1]->text(), QStringLiteral("Caches"));
    // The 120 small caches and the folder, which listed() also makes a cache.
    EXPECT_EQ(list.categoryTabs()->tabs()[1]->toolTip(), QStringLiteral("121 items"));

    // The Logs tab narrows the rows; a search that hides every log takes the choice away
    // until the log is back.
    auto* logs = list.categoryTabs()->tab(DataCategory::log);
    ASSERT_NE(logs, nullptr);
    EXPECT_EQ(logs->toolTip(), QStringLiteral("1 item"));
    EXPECT_NE(logs->findChild<design::PointerOnHover*>(), nullptr);
    // Leaves the first page on purpose, so that the return to page 0 below can be credited to the
    // click on the tab.
    screen->setPage(1);
    logs->click();
    screen->rebuild();
    EXPECT_EQ(screen->category(), DataCategory::log);
    EXPECT_EQ(screen->page(), 0);
    EXPECT_EQ(rowIDs(list), std::vector<std::string>{"log"});
    // The tab is looked up again instead of reusing the pointer from above, because a rebuild can
    // make the chips anew.
    EXPECT_TRUE(list.categoryTabs()->tab(DataCategory::log)->isChecked());
    EXPECT_EQ(list.categoryTabs()->tab(DataCategory::log)->findChild<design::PointerOnHover*>(),
              nullptr)
        << "the tab that is on shows no hand";
    // A single row fits on one page, so there is nothing to turn.
    EXPECT_TRUE(list.pager().isHidden());

    list.searchField().lineEdit()->setText(QStringLiteral("c10"));
    screen->rebuild();
    EXPECT_EQ(screen->query(), "c10");
    // The search leaves no log and so no Logs tab. The stored category then stops narrowing the
    // list and All is checked, but the value is kept, so clearing the search brings the log row
    // back without another click.
    EXPECT_EQ(screen->category(), DataCategory::log) << "the stored choice stays";
    EXPECT_EQ(rowIDs(list).size(), 10u) << "c100 to c109, all categories";
    EXPECT_TRUE(list.categoryTabs()->tab(std::nullopt)->isChecked());
    list.searchField().lineEdit()->setText(QString());
    screen->rebuild();
    EXPECT_EQ(rowIDs(list), std::vector<std::string>{"log"});

    list.searchField().lineEdit()->setText(QStringLiteral("nowhere at all"));
    screen->rebuild();
    EXPECT_TRUE(list.rows().empty());
    EXPECT_FALSE(list.emptyNotice().isHidden());
    EXPECT_EQ(list.emptyNotice().titleLabel()->text(),
              QStringLiteral("Nothing matches \u201cnowhere at all\u201d"));
    EXPECT_EQ(list.emptyNotice().messageLabel()->text(),
              QStringLiteral("The scan found no cleanup candidates."));
}

// Checks the geometry of the chips rather than their number, since a chip can exist and be checked
// while part of it is cut off.
TEST_F(CleanupViews, ChipsMadeWhileTheScreenShowsAreShownWhole) {
    show({listed("cache", 40'000), listed("log", 30'000, DataCategory::log, false)});
    auto screen = view();
    QCoreApplication::processEvents();
    ASSERT_NE(screen->list().categoryTabs(), nullptr);

    // "Everything" adds the Logs chip: the chips are made again on a screen already shown,
    // and their layout shows them only a turn later.
    screen->filterPicker()->segment(1)->click();
    // No rebuild() here: the queued rebuild and the layout passes after it have to run by
    // themselves, and each can post the next, so several turns are given.
    for (int turn = 0; turn < 16; ++turn) {
        QCoreApplication::processEvents();
    }
    const CategoryTabs& tabs = *screen->list().categoryTabs();
    ASSERT_EQ(tabs.tabs().size(), 3u);
    for (const QAbstractButton* tab : tabs.tabs()) {
        // The chip's rectangle is moved into the viewport's coordinates; if the viewport does not
        // contain all of it, part of the chip is clipped.
        const QRect shown(tab->mapTo(tabs.viewport(), QPoint(0, 0)), tab->size());
        EXPECT_TRUE(tabs.viewport()->rect().contains(shown))
            << tab->text().toStdString() << " is cut by the strip's " << tabs.viewport()->height()
            << " rows";
        // The strip itself can be taller than the place the list gives it, so a chip that fits the
        // strip is measured against the parent as well.
        const QRect inSlot(tab->mapTo(tabs.parentWidget(), QPoint(0, 0)), tab->size());
        EXPECT_TRUE(tabs.parentWidget()->rect().contains(inSlot))
            << tab->text().toStdString() << " is cut by the list's "
            << tabs.parentWidget()->height() << " rows for the chips";
    }
}

TEST_F(CleanupViews, RowsAreKeptByIdAcrossRebuilds) {
    show({listed("a", 3'000), listed("b", 2'000), listed("c", 1'000)});
    // Starts on filter 1, Everything, with no search and no category, so neither filter nor search
    // hides a proposal.
    auto screen = view(CleanupLaunchPresets{1, {}, std::nullopt});
    const auto before = screen->list().rows();
    ASSERT_EQ(before.size(), 3u);

    // A change elsewhere (the area's outcome) keeps every row.
    model().outcomes().tell(ActionArea::cleanup, "Done.");
    screen->rebuild();
    // These are pointers, so equality means the very same widgets were kept, not that new rows
    // show the same ids.
    EXPECT_EQ(screen->list().rows(), before);
    EXPECT_FALSE(screen->lastResultNotice().isHidden());

    // A changed proposal reaches its row in place; a new largest one gets a new row on top.
    inject(model().cleanup()).mutateProposals([](std::vector<CleanupProposal>& proposals) {
        // Index 1 is "b" in the order given to show(). The new "d" with 9,000 bytes goes on top
        // and pushes it down one place, so it is read at index 2 below.
        proposals[1].modelReason = "Rebuilt by the tool.";
        proposals.push_back(listed("d", 9'000));
    });
    screen->rebuild();
    const auto after = screen->list().rows();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(after[0]->proposalId(), "d");
    EXPECT_EQ((std::vector<ProposalRow*>{after[1], after[2], after[3]}), before);
    EXPECT_EQ(after[2]->proposal().modelReason, "Rebuilt by the tool.");

    // A proposal moved away loses its row; the others stay.
    inject(model().removals()).setRemovedPaths({"/nowhere/a"});
    screen->rebuild();
    EXPECT_EQ(rowIDs(screen->list()), (std::vector<std::string>{"d", "b", "c"}));
    // With "a" gone, "b" is again at index 1 below "d", and still in its first widget.
    EXPECT_EQ(screen->list().rows()[1], before[1]);
}

// Unlike a rebuild on the same page, a page change reuses rows by position: a widget gets a
// different proposal instead of being matched by id.
TEST_F(CleanupViews, AChangeOfPageFillsTheRowsInWhereTheyStand) {
    std::vector<CleanupProposal> proposals;
    for (int index = 0; index < 75; ++index) {
        proposals.push_back(listed("p" + std::to_string(100 + index), 10'000 + index));
    }
    show(proposals);
    auto screen = view(CleanupLaunchPresets{1, {}, std::nullopt});
    ProposalList& list = screen->list();
    const auto first = list.rows();
    ASSERT_EQ(first.size(), 50u);
    // Unfolds the row of p171, the fourth largest. The same widget later shows p121, so an
    // unfolded state carried over would be noticed.
    first[3]->setExpanded(true);

    // The second page's 25 items take the first 25 rows, in order; the other rows go.
    list.pager().nextButton()->click();
    screen->rebuild();
    const auto second = list.rows();
    EXPECT_EQ(second, std::vector<ProposalRow*>(first.begin(), first.begin() + 25));
    // The first page holds p174 down to p125, the second the remaining p124 down to p100.
    EXPECT_EQ(rowIDs(list).front(), "p124");
    EXPECT_EQ(rowIDs(list).back(), "p100");
    EXPECT_FALSE(second[3]->expanded()) << "the row folds for its new item";

    // Back to the first page: the 25 rows are filled in again and 25 are made below them.
    list.pager().previousButton()->click();
    screen->rebuild();
    // The 25 new rows need a turn of the event loop to be laid out; without it the positions
    // measured below would not be theirs yet.
    QCoreApplication::processEvents();
    const auto back = list.rows();
    ASSERT_EQ(back.size(), 50u);
    EXPECT_EQ(std::vector<ProposalRow*>(back.begin(), back.begin() + 25), second);
    EXPECT_EQ(rowIDs(list).front(), "p174");
    // Starts below zero so that a first row at the very top passes. After that each row must stand
    // strictly lower than the one before, which also catches rows stacked on the same spot.
    int above = -1;
    for (const auto* row : back) {
        // Titles equal ids in listed(), so a refilled row that kept the name of its former item
        // fails here.
        EXPECT_EQ(row->accessibleName().toStdString(), row->proposalId()) << "its title";
        const int top = row->mapTo(&list, QPoint()).y();
        EXPECT_GT(top, above) << row->proposalId() << " stands in the page's order";
        above = top;
    }
}

// Sets the model up completely before the screen is made, so the first half tests what a newly
// built screen reads. The later steps change the state and rebuild.
TEST_F(CleanupViews, LaunchPresetsNoticesAndTheDecider) {
    auto offered = listed("offered", 4'000'000, DataCategory::buildArtifact, false);
    // Offered by the model but not recommended, which is what places a proposal under "Your call".
    offered.modelOffers = true;
    show({listed("cache", 1'000'000), offered});
    inject(model().cleanup()).setDecidingModel("cloud:anthropic:claude-x");
    inject(model().cleanup()).setModelNotice("Judged in batches of twelve.");
    inject(model().cleanup()).setProtectedFoldersLoading(true);
    model().mutateStorage(
        [](StorageServices& state) { state.initError = "The storage index could not be opened."; });
    RecoveryReport recovery;
    recovery.completed = 1;
    recovery.restoreResolved = 2;
    inject(model().quarantine()).setRecovery(recovery);
    auto overview = model().index().overview();
    // Changes the overview that show() put in, so show() has to come first. Developer folders
    // alone count as a partial scan.
    overview->scannedRoots.front().kind = ScanKind::developer;
    inject(model().index()).setOverview(overview);
    // Filter 2 is "Your call", which stands at segment 1. The search text is just blanks: it stays
    // in the field but filters nothing out.
    auto screen = view(CleanupLaunchPresets{2, "  ", DataCategory::buildArtifact});
    ProposalList& list = screen->list();

    EXPECT_EQ(segmentLabels(*screen->filterPicker()),
              (QStringList{"Recommended 1", "Your call 1", "Everything 2"}));
    EXPECT_EQ(screen->filterPicker()->current(), 1);
    EXPECT_EQ(list.searchField().text(), QStringLiteral("  "));
    EXPECT_EQ(rowIDs(list), std::vector<std::string>{"offered"});
    EXPECT_TRUE(list.categoryTabs()->tab(DataCategory::buildArtifact)->isChecked());
    // Sizes are in decimal units: 4,000,000 and 1,000,000 bytes make 5.00 MB, of which the cache
    // is the recommended 1.00 MB.
    EXPECT_EQ(screen->header().subtitleLabel()->text(),
              QStringLiteral("5.00 MB can be freed. 1.00 MB is recommended: removing it loses "
                             "nothing."));
    EXPECT_FALSE(screen->initErrorNotice().isHidden());
    EXPECT_EQ(screen->initErrorNotice().messageLabel()->text(),
              QStringLiteral("The storage index could not be opened."));
    EXPECT_EQ(screen->recoveryNotice().messageLabel()->text().left(22),
              QStringLiteral("1 move(s) completed, 0"));
    EXPECT_FALSE(list.partialNotice().isHidden());
    ASSERT_NE(list.partialNotice().actionButton(), nullptr);
    EXPECT_EQ(list.partialNotice().actionButton()->text(), QStringLiteral("Scan my computer now"));
    EXPECT_FALSE(list.attachmentsNotice().isHidden());
    EXPECT_EQ(list.deciderNotice().titleLabel()->text(), QStringLiteral("AI model"));
    // The caption takes its two names from the last two parts of "cloud:anthropic:claude-x".
    EXPECT_EQ(list.deciderCaption().text(),
              QStringLiteral("Judged by your cloud AI (anthropic, claude-x). Nothing is removed "
                             "until you say so."));
    EXPECT_TRUE(list.progressPanel().isHidden());

    // While the model judges: the panel and the status count, no caption.
    inject(model().cleanup()).setModelTask(TaskHandle());
    inject(model().cleanup()).setModelJudged(3);
    inject(model().cleanup()).setModelToJudge(7);
    screen->rebuild();
    EXPECT_FALSE(list.progressPanel().isHidden());
    // 3 of 7 is 42.86 percent, rounded to 43.
    EXPECT_EQ(list.progressPanel().figureLabel()->text(), QStringLiteral("43 %"));
    EXPECT_TRUE(list.deciderCaption().isHidden());
    EXPECT_EQ(screen->header().subtitleLabel()->text(),
              QStringLiteral("The AI is going through what was found: 3 of 7 so far."));

    // The rules decide again: two segments, and the your-call filter shows none of them.
    inject(model().cleanup()).setDecidingModel(std::nullopt);
    inject(model().cleanup()).setModelTask(std::nullopt);
    screen->rebuild();
    EXPECT_EQ(screen->filterPicker()->count(), 2u);
    // Without a deciding model there is no "Your call" segment, so no segment is marked. The
    // stored filter stays 2, as the next check shows.
    EXPECT_EQ(screen->filterPicker()->current(), -1);
    EXPECT_EQ(screen->filter(), 2);
    EXPECT_EQ(list.deciderNotice().titleLabel()->text(),
              QStringLiteral("The built-in rules are deciding"));
}

// Uses a real file, because the second answer has to move it for good and the first has to leave
// it alone.
TEST_F(CleanupViews, ConfirmationsAskBeforeTheModelActs) {
    writeFile(".cache/tool/a.bin", mebibyte);
    openedModel();
    auto proposal = proposalFor(".cache/tool/a.bin", "a");
    proposal.displayPath = "~/.cache/tool/a.bin";
    proposal.title = "Tool cache";
    // The dialog rewrites this text to run on after "If you remove it:": the first letters of both
    // parts become small and the colon turns into a comma.
    proposal.modelConsequence = "Nothing is lost: Caches are rebuilt";
    proposal.requiresIndividualConfirmation = true;
    show({proposal});
    auto screen = view(CleanupLaunchPresets{1, {}, std::nullopt});

    screen->askToConfirm(proposal);
    ASSERT_NE(screen->confirmDialog(), nullptr);
    EXPECT_EQ(screen->confirmItem(), proposal);
    EXPECT_EQ(screen->confirmDialog()->text(), QStringLiteral("Delete \u201cTool cache\u201d?"));
    EXPECT_EQ(screen->confirmDialog()->informativeText(),
              QStringLiteral("~/.cache/tool/a.bin\n\nIf you remove it: nothing is lost, caches "
                             "are rebuilt"));
    // The dialog's answer is handled by the time settle() returns. Cancel must forget the item and
    // leave the file where it is.
    buttonTitled(*screen->confirmDialog(), QStringLiteral("Cancel"))->click();
    settle();
    EXPECT_FALSE(screen->confirmItem().has_value());
    EXPECT_TRUE(existsInHome(".cache/tool/a.bin"));

    screen->askToConfirm(proposal);
    buttonTitled(*screen->confirmDialog(), QStringLiteral("Move it to the quarantine"))->click();
    settle();
    EXPECT_FALSE(screen->confirmItem().has_value());
    // Gone from the home folder and present once in the quarantine: together these show a move
    // rather than a deletion.
    EXPECT_FALSE(existsInHome(".cache/tool/a.bin"));
    EXPECT_EQ(quarantined().size(), 1u);

    screen->askToRun(NativeCommandID::npmCacheClean);
    ASSERT_NE(screen->toolDialog(), nullptr);
    EXPECT_EQ(screen->nativeCommand(), NativeCommandID::npmCacheClean);
    EXPECT_NE(buttonTitled(*screen->toolDialog(), QStringLiteral("Run npm cache clean --force")),
              nullptr);
    EXPECT_TRUE(screen->toolDialog()->informativeText().endsWith(
        QStringLiteral("It deletes directly and cannot be undone from quarantine.")));
    // The dialog is rejected, so the command is not run; the test covers its wording and that the
    // pending command is cleared.
    screen->toolDialog()->reject();
    settle();
    EXPECT_FALSE(screen->nativeCommand().has_value());
}

// The sum of the sizes of the regular files below `folder`.
std::uintmax_t bytesBelow(const std::filesystem::path& folder) {
    std::uintmax_t total = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Folders are skipped because their own size depends on the file system, not on the
        // content that a move has to preserve.
        if (entry.is_regular_file()) {
            total += entry.file_size();
        }
    }
    return total;
}

// Goes the whole way from files on disk to the quarantine through the section view, with no
// injected proposals. Expected figures are therefore computed from the model or the disk instead
// of written out.
TEST_F(CleanupViews, AScannedHomeIsListedReviewedAndMovedIntoTheQuarantine) {
    // Package caches the built-in rules recommend, and a project's packages left to the user.
    writeFile(".npm/_cacache/content-v2/blob.bin", 3 * mebibyte);
    writeFile(".cache/yarn/v6/package.tgz", 2 * mebibyte);
    writeFile("Projects/web/package.json", 100);
    writeFile("Projects/web/node_modules/left-pad/index.bin", 2 * mebibyte);
    openedModel();
    SectionView section(model());
    model().setSection(AppSection::cleanup);
    auto* screen = qobject_cast<CleanupView*>(section.screen());
    ASSERT_NE(screen, nullptr);
    section.resize(1300, 1200);
    // The cast makes the call go to QWidget's own show(), whatever the class itself declares under
    // that name.
    static_cast<QWidget&>(section).show();
    settle();
    EXPECT_FALSE(screen->list().scanFirstCard().isHidden());

    scanDeveloperFolders();
    model().apps().loadGraph(false);
    // The scan and the app graph finish in several rounds of background work, so settle() alone
    // would not be enough here.
    buildList();
    screen->rebuild();
    ProposalList& list = screen->list();
    ASSERT_TRUE(list.scanFirstCard().isHidden());
    EXPECT_FALSE(list.partialNotice().isHidden()) << "a developer scan is a partial one";
    EXPECT_EQ(screen->header().subtitleLabel()->text().toStdString(),
              cleanupStatus(model().cleanupTotals(),
                            CleanupStatusFacts::of(model().index(), model().cleanup())));

    // Copies: the storage state they point into changes below.
    const auto shown = model().cleanup().visibleProposals();
    std::vector<CleanupProposal> visible;
    for (const auto* each : shown) {
        visible.push_back(*each);
    }
    std::vector<CleanupProposal> recommended;
    for (const auto* each : recommendedProposals(shown)) {
        recommended.push_back(*each);
    }
    // Stops the test if nothing is recommended; otherwise the loops below would run over an empty
    // list and prove nothing.
    ASSERT_FALSE(recommended.empty()) << "the npm and Yarn caches are recommended";
    EXPECT_EQ(rowIDs(list).size(), static_cast<std::size_t>(std::count_if(
                                       visible.begin(), visible.end(),
                                       [](const auto& each) { return each.autoSelectable; })));

    // Everything lists the project's packages too; its tab narrows the list to them.
    screen->setFilter(CleanupFilter::everything);
    screen->rebuild();
    EXPECT_EQ(rowIDs(list).size(), visible.size());
    ASSERT_NE(list.categoryTabs(), nullptr);
    const auto everythingTabs = list.categoryTabs()->tabs().size();
    EXPECT_GE(everythingTabs, 2u);
    // Picks the last tab whatever its category is, then compares each row with the category the
    // screen reports.
    list.categoryTabs()->tabs().back()->click();
    screen->rebuild();
    ASSERT_TRUE(screen->category().has_value());
    for (const auto* row : list.rows()) {
        EXPECT_EQ(row->proposal().classification.category, *screen->category());
    }
    // The tab without a category is All; choosing it must bring back the full count.
    list.categoryTabs()->tab(std::nullopt)->click();
    screen->rebuild();
    EXPECT_EQ(rowIDs(list).size(), visible.size());

    // "Delete all recommended…" selects them and opens the review; its dry run is real, and
    // moving changes the tree and the quarantine.
    std::map<std::string, std::uintmax_t> bytes;
    // Measured before the move, as these paths no longer exist afterwards. A proposal can be a
    // folder or a single file, so both are handled.
    for (const auto& each : recommended) {
        bytes[each.path] = std::filesystem::is_directory(each.path)
                               ? bytesBelow(each.path)
                               : std::filesystem::file_size(each.path);
    }
    list.recommendedBar().deleteAllButton()->click();
    EXPECT_TRUE(screen->showReview());
    std::set<std::string> selected;
    for (const auto& each : recommended) {
        selected.insert(each.id);
    }
    EXPECT_EQ(model().cleanup().selected(), selected);
    ASSERT_NE(screen->reviewSheet(), nullptr);
    // Gives the dry run time to finish, since the move button is expected to be enabled by its
    // result.
    settle();
    auto* move = buttonTitled(*screen->reviewSheet(), QStringLiteral("Move to quarantine"));
    ASSERT_NE(move, nullptr);
    ASSERT_TRUE(move->isEnabled()) << "the dry run found something to move";
    move->click();
    buildList();
    EXPECT_FALSE(screen->showReview());
    EXPECT_EQ(screen->reviewSheet(), nullptr);

    const auto moved = quarantined();
    for (const auto& each : recommended) {
        EXPECT_FALSE(std::filesystem::exists(each.path)) << each.path;
        // Quarantined items are matched by the path they came from, because in the quarantine they
        // lie under a batch folder and a stored name.
        const auto found = std::find_if(moved.begin(), moved.end(), [&](const auto& item) {
            return item.originalPath == each.path;
        });
        ASSERT_NE(found, moved.end()) << each.path;
        const auto stored = fixture.paths.quarantine() / found->batchID / found->storedName;
        const auto storedBytes = std::filesystem::is_directory(stored)
                                     ? bytesBelow(stored)
                                     : std::filesystem::file_size(stored);
        // Equal byte sums show that the whole tree arrived, not just its top folder.
        EXPECT_EQ(storedBytes, bytes[each.path]) << each.path;
    }
    // The project's packages were listed but not recommended, so "Delete all recommended…" must
    // leave them in place.
    EXPECT_TRUE(existsInHome("Projects/web/node_modules/left-pad/index.bin"));
    screen->rebuild();
    for (const auto& id : rowIDs(list)) {
        EXPECT_FALSE(selected.contains(id)) << id << " is gone from the list";
    }
    EXPECT_FALSE(screen->lastResultNotice().isHidden());
}

// The screen and its rows follow each area they read as it changes, without being made again:
// the index's scan and overview, the list's judging, its notices and what was moved away,
// a row's removal, and the quarantine's settling of an interrupted clean-up.
TEST_F(CleanupViews, TheScreenAndItsRowsFollowEachAreaTheyRead) {
    show({listed("first", 3'000'000'000), listed("second", 1'000'000'000)});
    auto screen = view();
    settle();
    ASSERT_EQ(rowIDs(screen->list()), (std::vector<std::string>{"first", "second"}));
    // Kept as the text to which the subtitle has to return once scanning, and later judging, is
    // over.
    const std::string listing = screen->header().subtitleLabel()->text().toStdString();

    const auto visible = [](const QWidget& widget) { return !widget.isHidden(); };
    // The readers are named std::function objects because each step in the table holds a reference
    // to one, so they must live as long as the table.
    const std::function<std::string()> status = [&] {
        return screen->header().subtitleLabel()->text().toStdString();
    };
    const std::function<std::string()> notices = [&] {
        std::string shown;
        shown += visible(screen->list().deciderNotice()) ? "decider " : "";
        shown += visible(screen->list().attachmentsNotice()) ? "attachments " : "";
        shown += visible(screen->recoveryNotice()) ? "recovery " : "";
        return shown;
    };
    // Writes the list as one line, for example "first; second stayed; ", so that a single
    // comparison covers order, busy text and problems.
    const std::function<std::string()> rows = [&] {
        std::string shown;
        for (const auto* row : screen->list().rows()) {
            shown += row->proposalId() + (row->busyText() ? " (" + *row->busyText() + ")" : "") +
                     (row->problemLine() != nullptr && row->problemLine()->problem() != nullptr
                          ? " stayed"
                          : "") +
                     "; ";
        }
        return shown;
    };
    const std::function<std::string()> opening = [&] {
        return screen->initErrorNotice().isHidden()
                   ? std::string("(opened)")
                   : screen->initErrorNotice().messageLabel()->text().toStdString();
    };
    RecoveryReport recovery;
    recovery.completed = 1;
    CleanupModel& cleanup = model().cleanup();
    CleanupRemovals& removals = model().removals();
    const CleanupProposal second = listed("second", 1'000'000'000);
    // The steps run in this order and build on each other: a notice shown by one step is still
    // there in the next, and the later row steps undo what earlier ones set.
    const struct {
        const char* change;
        std::function<void()> make;
        const std::function<std::string()>& read;
        std::string shows;
    } steps[] = {
        {"index scan starts", [&] { inject(model().index()).setScanning(true); }, status,
         "Scanning. This only reads; the list fills in when it is done."},
        {"index scan ends", [&] { inject(model().index()).setScanning(false); }, status, listing},
        {"judging starts",
         [&] {
             // The judged count has not been set yet, hence "0 of 5" in the text expected.
             inject(cleanup).setModelTask(TaskHandle());
             inject(cleanup).setModelToJudge(5);
         },
         status, "The AI is going through what was found: 0 of 5 so far."},
        {"judging goes on", [&] { inject(cleanup).setModelJudged(2); }, status,
         "The AI is going through what was found: 2 of 5 so far."},
        {"judging ends", [&] { inject(cleanup).setModelTask(std::nullopt); }, status, listing},
        {"the decider's notice", [&] { inject(cleanup).setModelNotice("Judged in batches."); },
         notices, "decider "},
        {"the protected folders are read",
         [&] { inject(cleanup).setProtectedFoldersLoading(true); }, notices,
         "decider attachments "},
        {"an interrupted clean-up was settled",
         [&] { inject(model().quarantine()).setRecovery(recovery); }, notices,
         "decider attachments recovery "},
        {"a row's removal starts", [&] { inject(removals).setRemoving({"second"}); }, rows,
         std::string("first; second (") + ItemActionText::moving + "); "},
        {"a row waits in the queue",
         [&] {
             // The id is still in the removing set, so this also shows that waiting in the queue
             // takes the place of the moving text.
             inject(removals).mutateRemovalQueue(
                 [&](std::vector<CleanupProposal>& queue) { queue.push_back(second); });
         },
         rows, std::string("first; second (") + ItemActionText::waiting + "); "},
        {"a row stayed",
         [&] {
             // The queue and the removing set are emptied first, or the row would still count as
             // busy next to its problem. Problems are keyed by path, the removing set by id.
             inject(removals).mutateRemovalQueue(
                 [](std::vector<CleanupProposal>& queue) { queue.clear(); });
             inject(removals).setRemoving({});
             inject(removals).mutateRowProblems([&](std::map<std::string, std::string>& problems) {
                 problems[second.path] = "It could not be moved.";
             });
         },
         rows, "first; second stayed; "},
        {"a row was moved away",
         [&] {
             // The problem from the step before is still recorded, yet the row goes: a path that
             // was moved away drops out of the list regardless.
             inject(removals).mutateRemovedPaths(
                 [&](std::set<std::string>& paths) { paths.insert(second.path); });
         },
         rows, "first; "},
        {"the storage side fails to open",
         [&] {
             model().mutateStorage([](StorageServices& state) {
                 state.initError = "The storage index could not be opened.";
             });
         },
         opening, "The storage index could not be opened."},
    };
    for (const auto& step : steps) {
        step.make();
        // There is no rebuild() in this loop. The screen has to notice each change by itself, and
        // settle() just lets the queued updates run.
        settle();
        // A failed step does not stop the rest, and the message names the change that the screen
        // did not follow.
        EXPECT_EQ(step.read(), step.shows) << step.change;
    }
}

} // namespace
} // namespace orvane
