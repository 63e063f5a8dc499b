/*
 * Drives the Home screen and the main window's activity strip through real widgets and checks what
 * they show and what a click does to the model. A test puts state into the model through the
 * injection helpers, shows a view, lets the event loop catch up, then finds child widgets by
 * object name and reads their texts. State set before the view is shown tests the first build;
 * state set afterwards tests that a live view follows the model. Clicks are checked the other way
 * round, by reading the section, tab or policy they leave in the model. The model and its clock
 * belong to one fixture per test, so nothing set in one carries over through them.
 */
#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/PlainSymbolButton.hpp"
#include "OrvaneApp/Design/ProgressBar.hpp"
#include "OrvaneApp/Design/ProgressPanel.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupRemovalsInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupStateInjection.hpp"
#include "OrvaneApp/Model/Index/IndexStateInjection.hpp"
#include "OrvaneApp/Model/Jobs/JobsStateInjection.hpp"
#include "OrvaneApp/Model/Live/LiveStateInjection.hpp"
#include "OrvaneApp/Model/Policies/PolicyStateInjection.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineStateInjection.hpp"
#include "OrvaneApp/Model/Shell/ActionGateInjection.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/Storage/HomeVolume.hpp"
#include "OrvaneApp/Views/Home/AlertRow.hpp"
#include "OrvaneApp/Views/Home/DiskHero.hpp"
#include "OrvaneApp/Views/Home/HomeView.hpp"
#include "OrvaneApp/Views/Home/RightNowCard.hpp"
#include "OrvaneApp/Views/Shell/ActivityStrip.hpp"
#include "OrvaneApp/Views/Shell/RootView.hpp"
#include "OrvaneApp/Views/Shell/SectionView.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/BackgroundWork.hpp"
#include "Support/RootVolume.hpp"
#include "Support/ShownScreen.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::AppModelFixture;

// Searches the whole subtree, not just direct children, and matches both the object name and the
// widget type. It returns null when nothing fits, and the tests use that null to assert that an
// element is absent, so a renamed object would make such an absence check pass without testing
// anything.
template <typename Widget> Widget* child(QWidget& parent, const char* name) {
    return parent.findChild<Widget*>(QString::fromLatin1(name));
}

// Finds a button by its exact caption, for buttons that are looked up by what the user reads. The
// first match wins, and null comes back when no caption is equal.
QAbstractButton* button(QWidget& parent, const QString& text) {
    for (auto* found : parent.findChildren<QAbstractButton*>()) {
        if (found->text() == text) {
            return found;
        }
    }
    return nullptr;
}

// Collects captions in the order findChildren gives them, so comparing the result with a list
// checks the number and order of the buttons as well as their words. Hidden buttons are included,
// since visibility is not asked.
QStringList buttonTexts(QWidget& parent) {
    QStringList texts;
    for (auto* found : parent.findChildren<QAbstractButton*>()) {
        texts << found->text();
    }
    return texts;
}

// Builds a warning whose id follows from its kind, so two alerts of the same kind also share an
// id. The time counts back from a fixed instant: 9 minutes ago gives 1,765,000,000 - 540 =
// 1,764,999,460 seconds, so a larger number means an older alert.
SystemAlert alert(const std::string& kind, double minutesAgo, const std::string& title = "Title") {
    SystemAlert made;
    made.id = "id-" + kind;
    made.kind = kind;
    made.severity = AlertSeverity::warning;
    made.title = title;
    made.message = "Message.";
    made.createdAt = Date(1'765'000'000 - 60 * minutesAgo);
    return made;
}

// Shared set-up for the tests: one model, one holder for the shown widget, and helpers that put
// typical state into the model.
class HomeViews : public ::testing::Test {
protected:
    void TearDown() override {
        // The views refer to the model, so they go first; only then is the remaining background
        // work dealt with, with no screen left to react to it.
        screen.reset();
        testing::finishBackgroundWork();
    }

    AppModel& model() { return fixture.model(); }

    // Replaces the whole list of volumes with the start-up volume alone and keeps the rest of the
    // current snapshot. Called after other volumes were added, it removes them again, which the
    // separate-home test uses.
    void withRootVolume() {
        auto snapshot = model().live().snapshot();
        snapshot.disk.volumes = {testing::rootVolume()};
        inject(model().live()).setSnapshot(snapshot);
    }

    // Puts a finished scan from three hours ago into the index and up to two proposals into Clean
    // up. An amount of zero or less adds no proposal, so scannedWith(0, n) gives a list in which
    // nothing is recommended.
    void scannedWith(std::int64_t recommended, std::int64_t yourCall) {
        StorageOverview overview;
        overview.hasScanData = true;
        overview.lastScan = fixture.clock.now().addingSeconds(-3 * 3600);
        inject(model().index()).setOverview(overview);
        std::vector<CleanupProposal> proposals;
        {
            const auto add = [&](const char* id, std::int64_t bytes, bool autoSelectable) {
                CleanupProposal proposal;
                proposal.id = id;
                proposal.path = std::string("/nowhere/") + id;
                proposal.size.estimatedReclaimable = bytes;
                proposal.autoSelectable = autoSelectable;
                // The two kinds differ here: a recommended item can be selected automatically and
                // has no verdict from the model, while one left to the user cannot be selected
                // automatically but is offered by the model.
                proposal.modelOffers = autoSelectable ? std::nullopt : std::optional<bool>(true);
                proposals.push_back(proposal);
            };
            if (recommended > 0) {
                add("recommended", recommended, true);
            }
            if (yourCall > 0) {
                add("your-call", yourCall, false);
            }
        }
        inject(model().cleanup()).setProposals(std::move(proposals));
    }

    HomeView& show() { return screen.show(std::make_unique<HomeView>(model())); }

    // The whole window at a usual size, for what stands outside Home's own screen.
    RootView& showWindow() {
        auto root = std::make_unique<RootView>(model());
        // The reference is taken before ownership moves to the holder; the window itself stays at
        // the same address, so the reference stays good until the holder lets go of it.
        auto& shown = *root;
        root->resize(1200, 800);
        root->show();
        screen.hold(std::move(root));
        return shown;
    }

    static void settle() { testing::ShownScreen::settle(); }
    // Also what a turn of the loop posted or timed for the next.
    static void settleTimers() {
        // One pass may handle an event that posts another or starts a short timer, and that
        // follow-up needs a later pass. Four rounds leave room for such a chain.
        for (int round = 0; round < 4; ++round) {
            QCoreApplication::processEvents();
        }
    }

    // Members are destroyed in reverse order, so the fixture must stay declared before the screen:
    // the model then outlives any widget that still refers to it.
    AppModelFixture fixture;
    testing::ShownScreen screen{QSize(1100, 1200)};
};

TEST_F(HomeViews, FirstRunOffersAScanAndSaysNothingNeedsYou) {
    withRootVolume();
    auto& view = show();
    auto* hero = child<DiskHero>(view, "diskHero");
    ASSERT_NE(hero, nullptr);
    // These texts depend on the figures of the shared root volume: 148 GB free out of 512 GB.
    EXPECT_EQ(child<QLabel>(*hero, "freeFigure")->text(), "148 GB");
    EXPECT_EQ(child<QLabel>(*hero, "totalFigure")->text(), "free of 512 GB");
    EXPECT_EQ(child<QLabel>(*hero, "heroSentence")->accessibleName(),
              "Kestrin has not looked at this computer yet. A scan only reads; it takes a few "
              "minutes.");
    EXPECT_EQ(child<QAbstractButton>(*hero, "scanLink"), nullptr) << "offered once, by the button";
    EXPECT_EQ(child<QAbstractButton>(*hero, "scanButton")->text(), "Scan this computer");
    EXPECT_EQ(child<QWidget>(*hero, "afterBracket"), nullptr);
    EXPECT_EQ(child<QWidget>(*hero, "lastScan"), nullptr);
    // Without scan data the legend has two entries; the test with both recommended and undecided
    // items expects four.
    EXPECT_EQ(hero->findChildren<QWidget*>(QStringLiteral("legendEntry")).size(), 2);

    EXPECT_NE(child<QWidget>(view, "nothingNeedsYou"), nullptr);
    // The count label exists even with no alerts and is merely hidden, so it is checked for
    // visibility, not for null.
    EXPECT_FALSE(child<QLabel>(view, "alertCount")->isVisible());
    EXPECT_EQ(child<QLabel>(view, "nothingChanged")->text(),
              "Nothing changed yet. What you delete, archive or compress shows up here, and can "
              "be put back from the Quarantine.");
    EXPECT_TRUE(view.findChildren<design::NoticeView*>().isEmpty());
    EXPECT_FALSE(child<QWidget>(view, "scanProgressSlot")->isVisible());
}

// With the home folder on a volume of its own (a separate /home), the hero shows that volume
// and counts only the candidates on it; the start-up volume has its own line, unchanged.
TEST_F(HomeViews, WithASeparateHomeVolumeTheHeroShowsItWithItsOwnCandidates) {
    withRootVolume();
    // The mount point is the fixture's own home folder, so the model sees the second volume as the
    // one that holds the user's home.
    const std::string home = (fixture.folder.path() / "home").string();
    auto snapshot = model().live().snapshot();
    VolumeInfo homeDisk;
    homeDisk.mountPoint = home;
    homeDisk.name = "home";
    homeDisk.totalBytes = 400'000'000'000;
    homeDisk.availableBytes = 10'000'000'000;
    snapshot.disk.volumes.push_back(homeDisk);
    inject(model().live()).setSnapshot(snapshot);
    StorageOverview overview;
    overview.hasScanData = true;
    inject(model().index()).setOverview(overview);
    std::vector<CleanupProposal> proposals;
    const auto add = [&](const std::string& id, const std::string& path, std::int64_t bytes) {
        CleanupProposal proposal;
        proposal.id = id;
        proposal.path = path;
        proposal.size.estimatedReclaimable = bytes;
        proposal.autoSelectable = true;
        proposals.push_back(proposal);
    };
    // One candidate lies under the home mount point and one outside it. The 3 GB cache counts for
    // the home volume, while the 5 GB of packages enters only the overall total: 3 + 5 = 8 GB.
    add("cache", home + "/.cache/thumbnails", 3'000'000'000);
    add("packages", "/var/cache/apt/archives", 5'000'000'000);
    inject(model().cleanup()).setProposals(std::move(proposals));
    EXPECT_EQ(homeVolume(model())->mountPoint, home);
    EXPECT_EQ(homeCleanupTotals(model()).recommended, 3'000'000'000);
    EXPECT_EQ(model().cleanupTotals().recommended, 8'000'000'000);

    auto& view = show();
    auto* hero = child<DiskHero>(view, "diskHero");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(child<QLabel>(*hero, "freeFigure")->text().toStdString(),
              Format::bytes(10'000'000'000));
    // The promised figure uses the home volume's own numbers: 10 GB free plus its 3 GB candidate
    // makes 13 GB. Adding the overall 8 GB instead would promise 18 GB that this volume could
    // never gain.
    EXPECT_EQ(child<QLabel>(*hero, "heroSentence")->accessibleName().toStdString(),
              "Deleting what is recommended takes it to " + Format::bytes(13'000'000'000) +
                  ". Nothing you use is lost.");
    EXPECT_EQ(child<QLabel>(*hero, "startUpVolume")->text(),
              "Start-up volume \u201cDebian\u201d (/): 148 GB free of 512 GB.");

    // One volume for both: no second line.
    withRootVolume();
    settle();
    // The hero is looked up again after the change, because the earlier pointer may belong to a
    // widget that has since been replaced.
    hero = child<DiskHero>(view, "diskHero");
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(child<QLabel>(*hero, "startUpVolume"), nullptr);
}

TEST_F(HomeViews, WithoutAStartUpVolumeThereIsNoDiskCard) {
    auto& view = show();
    EXPECT_EQ(child<DiskHero>(view, "diskHero"), nullptr);
    EXPECT_FALSE(child<QWidget>(view, "heroSlot")->isVisible());
    // The volume arrives while the screen is already up, so this also checks that the hero appears
    // without the view being made anew.
    withRootVolume();
    settle();
    EXPECT_NE(child<DiskHero>(view, "diskHero"), nullptr);
}

TEST_F(HomeViews, TheReviewButtonOpensCleanUpOnItsFirstTab) {
    withRootVolume();
    scannedWith(4'000'000'000, 6'000'000'000);
    // Starts on another tab, so that the 0 checked at the end can only come from the click.
    inject(model().cleanup()).setCleanupTab(2);
    auto& view = show();
    auto* hero = child<DiskHero>(view, "diskHero");
    // Only the recommended 4 GB is added to the free space: 148 + 4 = 152 GB. The 6 GB that needs
    // a decision is left out of the promise.
    EXPECT_EQ(child<QLabel>(*hero, "heroSentence")->accessibleName(),
              "Deleting what is recommended takes it to 152 GB. Nothing you use is lost.");
    EXPECT_EQ(child<QAbstractButton>(*hero, "scanLink")->text(), "Scan again");
    EXPECT_EQ(child<QLabel>(*hero, "lastScan")->text(), "Scanned 3 hours ago");
    EXPECT_EQ(child<QLabel>(*hero, "reviewNote")->text(),
              "1 item. Each can be put back from the Quarantine.");
    EXPECT_NE(child<QWidget>(*hero, "afterBracket"), nullptr);
    // With something recommended, the review button takes the place of the one for undecided
    // items; the next test covers the opposite case.
    EXPECT_EQ(child<QWidget>(*hero, "yourCallButton"), nullptr);
    EXPECT_EQ(hero->findChildren<QWidget*>(QStringLiteral("legendEntry")).size(), 4);
    QTest::mouseClick(child<QAbstractButton>(*hero, "reviewButton"), Qt::LeftButton);
    EXPECT_EQ(model().section(), AppSection::cleanup);
    EXPECT_EQ(model().cleanup().cleanupTab(), 0);
}

TEST_F(HomeViews, YourCallOpensCleanUpWhereItWas) {
    withRootVolume();
    scannedWith(0, 6'000'000'000);
    inject(model().cleanup()).setCleanupTab(2);
    auto& view = show();
    auto* hero = child<DiskHero>(view, "diskHero");
    EXPECT_EQ(child<QWidget>(*hero, "reviewButton"), nullptr);
    QTest::mouseClick(child<QAbstractButton>(*hero, "yourCallButton"), Qt::LeftButton);
    EXPECT_EQ(model().section(), AppSection::cleanup);
    // Unlike the review button, this one leaves the tab alone: it was set to 2 before the click
    // and is still 2 after it.
    EXPECT_EQ(model().cleanup().cleanupTab(), 2);
}

TEST_F(HomeViews, AScanShowsItsProgressAndHidesTheScanButtons) {
    withRootVolume();
    // The home path comes from the removal policy and not from a literal, so the shortening to "~"
    // is tested against the path this model really uses.
    const std::string home = model().removalPolicy().home();
    inject(model().index()).setScanning(true);
    ScanProgress progress;
    progress.itemsScanned = 1'234;
    // A negative byte count has to show as "0 B", not as a negative size.
    progress.bytesAllocated = -1;
    progress.currentPath = home + "/Videos";
    inject(model().index()).setProgress(progress);
    auto& view = show();
    auto* panel = child<design::ProgressPanel>(view, "scanProgress");
    ASSERT_NE(panel, nullptr);
    // The folder being read, named from the home folder as the user knows it.
    EXPECT_EQ(panel->subdetailLabel()->text(), "~/Videos");
    EXPECT_EQ(panel->titleLabel()->text(), "Scanning your computer");
    EXPECT_TRUE(panel->detailLabel()->text().startsWith("1,234 items read so far."));
    EXPECT_EQ(panel->figureLabel()->text(), "0 B");
    EXPECT_EQ(child<QWidget>(view, "scanLink"), nullptr);
    EXPECT_EQ(child<QWidget>(view, "scanButton"), nullptr);
}

TEST_F(HomeViews, FourAlertsShowThreeUntilExpanded) {
    // Five alerts go in but two share the kind "disk-low:/", so the card counts four. Three rows
    // show at first, which leaves "Show 1 more".
    inject(model().live())
        .setActiveAlerts({alert("disk-low:/", 1), alert("memory-pressure", 2),
                          alert("thermal-sustained", 3), alert("swap-activity", 4),
                          alert("disk-low:/", 9)});
    auto& view = show();
    auto* card = view.attentionCard();
    EXPECT_EQ(child<QLabel>(*card, "alertCount")->text(), "4");
    EXPECT_EQ(card->findChildren<AlertRow*>().size(), 3);
    auto* toggle = child<QAbstractButton>(*card, "alertToggle");
    EXPECT_EQ(toggle->text(), "Show 1 more");
    QTest::mouseClick(toggle, Qt::LeftButton);
    settle();
    EXPECT_TRUE(view.showAllAlerts());
    // The card itself stays while its rows are rebuilt, so the card pointer is kept across the
    // click but the rows and the toggle are looked up again.
    EXPECT_EQ(card->findChildren<AlertRow*>().size(), 4);
    EXPECT_EQ(child<QAbstractButton>(*card, "alertToggle")->text(), "Show fewer");
    // Below four no toggle shows, and the list stays expanded for when it grows again.
    inject(model().live()).setActiveAlerts({alert("disk-low:/", 1)});
    settle();
    EXPECT_EQ(child<QAbstractButton>(*card, "alertToggle"), nullptr);
    EXPECT_TRUE(view.showAllAlerts());
}

TEST_F(HomeViews, ARunawayAlertLimitsItsApplicationAndDismissesItself) {
    auto snapshot = model().live().snapshot();
    ProcessSample code;
    // The two numbers must match the alert kind "runaway-cpu:4182:42" below. That match is how the
    // row learns which application it may limit or quit, and so gets its "Code" captions.
    code.identity = {4182, 42};
    code.name = "code";
    code.appName = "Code";
    code.bundlePath = "/usr/share/applications/code.desktop";
    snapshot.processes = {code};
    inject(model().live()).setSnapshot(snapshot);
    inject(model().live())
        .setActiveAlerts({alert("runaway-cpu:4182:42", 1, "code has been using a lot of CPU")});
    auto& view = show();
    auto* row = view.attentionCard()->findChild<AlertRow*>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(buttonTexts(*row), (QStringList{"Limit to one core", "Quit Code", "Dismiss"}));
    auto* limit = button(*row, QStringLiteral("Limit to one core"));
    EXPECT_EQ(limit->toolTip(), "A standing limit for Code: at most one core, also on every "
                                "future launch. Change it under Activity › Limits.");
    QTest::mouseClick(limit, Qt::LeftButton);
    settle();
    // An assertion and not an expectation, because the lines after it read the front of the list,
    // which must not be empty.
    ASSERT_EQ(model().policies().cpuLimits().size(), 1u);
    EXPECT_EQ(model().policies().cpuLimits().front().app, "Code");
    // 100 percent stands for one full core, which is what the button's caption promises.
    EXPECT_DOUBLE_EQ(model().policies().cpuLimits().front().limitPercent, 100);
}

TEST_F(HomeViews, AnAlertWhoseProcessHasNoNameOffersNoLimit) {
    // No process with the identity 77:1 is put into the snapshot, so there is no application name
    // to attach a limit to. The row then offers to show Activity in place of limiting or quitting.
    inject(model().live()).setActiveAlerts({alert("runaway-cpu:77:1", 1, "Busy")});
    auto& view = show();
    auto* row = view.attentionCard()->findChild<AlertRow*>();
    EXPECT_EQ(buttonTexts(*row), (QStringList{"Show in Activity", "Dismiss"}));
    QTest::mouseClick(button(*row, QStringLiteral("Show in Activity")), Qt::LeftButton);
    EXPECT_EQ(model().section(), AppSection::activity);
    ASSERT_TRUE(model().tabRequest());
    EXPECT_EQ(model().tabRequest()->tab, 0);
    // Opening Activity must not create a limit as a side effect.
    EXPECT_TRUE(model().policies().cpuLimits().empty());
}

TEST_F(HomeViews, ADiskAlertOpensCleanUpOnItsFirstTab) {
    // The tab starts at 1 so that the final 0 proves the alert's button resets it.
    inject(model().cleanup()).setCleanupTab(1);
    inject(model().live()).setActiveAlerts({alert("disk-low:/", 1)});
    auto& view = show();
    auto* row = view.attentionCard()->findChild<AlertRow*>();
    QTest::mouseClick(button(*row, QStringLiteral("Free up space")), Qt::LeftButton);
    EXPECT_EQ(model().section(), AppSection::cleanup);
    EXPECT_EQ(model().cleanup().cleanupTab(), 0);
}

TEST_F(HomeViews, NoticesComeAndGoWithTheModel) {
    // A count of one also checks the singular wording, "1 process limit was".
    inject(model().policies()).setRecoveredPolicies(1);
    model().outcomes().tell(ActionArea::general, "Moved 2 items to the Quarantine.");
    auto& view = show();
    auto* recovered = child<design::NoticeView>(view, "recoveredNotice");
    ASSERT_NE(recovered, nullptr);
    EXPECT_EQ(recovered->messageLabel()->text(),
              "Kestrin did not shut down cleanly; 1 process limit was put back to normal at "
              "launch.");
    // The recovery notice offers no dismiss button, whereas the notice of the last action has one.
    EXPECT_EQ(recovered->dismissButton(), nullptr);
    auto* done = child<design::NoticeView>(view, "lastActionNotice");
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->titleLabel()->text(), "Done");
    QTest::mouseClick(done->dismissButton(), Qt::LeftButton);
    settle();
    // Dismissing has to clear the outcome in the log as well as the widget; if the entry stayed,
    // the next redraw could bring the notice back.
    EXPECT_FALSE(model().outcomes().lastActions().of(ActionArea::general));
    EXPECT_EQ(child<design::NoticeView>(view, "lastActionNotice"), nullptr);
}

// A notice that arrives while the pointer is on the page does not push down what the pointer
// is on: it waits until the click under way is done, or until the pointer leaves.
TEST_F(HomeViews, ALateNoticeDoesNotMoveWhatIsUnderThePointer) {
    withRootVolume();
    auto& view = show();
    auto* scan = child<QAbstractButton>(view, "scanButton");
    ASSERT_NE(scan, nullptr);
    // The button's position relative to the view is kept to compare with later, since a notice
    // inserted above it would change exactly this value.
    const QPoint place = scan->mapTo(&view, QPoint(0, 0));
    QTest::mouseMove(scan);
    settleTimers();
    // The rest of the test means nothing unless the view knows the pointer is over it, so it stops
    // here if the simulated move did not register.
    ASSERT_TRUE(view.underMouse());

    model().outcomes().tell(ActionArea::general, "The System Data helper is installed.");
    settleTimers();
    EXPECT_EQ(child<design::NoticeView>(view, "lastActionNotice"), nullptr);
    EXPECT_EQ(scan->mapTo(&view, QPoint(0, 0)), place);
    // A spot five pixels in from the bottom right corner, meant to hit no button, so that the
    // click only ends the hold on the notice. The click goes to the scroll area's viewport, hence
    // the mapping from view to viewport coordinates.
    const QPoint empty(view.width() - 5, view.height() - 5);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.viewport()->mapFrom(&view, empty));
    settleTimers();
    EXPECT_NE(child<design::NoticeView>(view, "lastActionNotice"), nullptr)
        << "shown once the click is done";

    // The second half starts again from a page without a notice and with the pointer on it, to
    // test leaving as a release of its own.
    model().outcomes().dismiss(ActionArea::general);
    settleTimers();
    QTest::mouseMove(scan);
    settleTimers();
    model().outcomes().tell(ActionArea::general, "Moved 2 items to the Quarantine.");
    settleTimers();
    EXPECT_EQ(child<design::NoticeView>(view, "lastActionNotice"), nullptr);
    // The Leave event is sent straight to the view, so no real pointer has to move out of the
    // window.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&view, &leave);
    settleTimers();
    EXPECT_NE(child<design::NoticeView>(view, "lastActionNotice"), nullptr)
        << "shown once the pointer has left";
}

TEST_F(HomeViews, RecentChangesReloadWhenTheQuarantineOrTheResultChanges) {
    // Recorded before the view is shown, so the very first load already finds one entry to list.
    model().audit()->record({.actor = AuditActor::user,
                             .action = "quarantine",
                             .target = "/home/ada/.cache/pip",
                             .outcome = AuditOutcome::succeeded,
                             .bytes = 1'200'000'000});
    auto& view = show();
    EXPECT_EQ(view.changeLoads(), 1);
    auto rows = view.recentlyCard()->findChildren<QWidget*>(QStringLiteral("recentRow"));
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(child<QLabel>(*rows.front(), "recentDay")->text(), "Today");
    EXPECT_TRUE(
        child<QWidget>(*rows.front(), "recentLine")->accessibleName().endsWith(", 1.20 GB"));

    // A redraw with the same key reads nothing; the same result text with a different
    // quarantine does.
    inject(model().live()).setSnapshot(model().live().snapshot());
    model().outcomes().tell(ActionArea::cleanup, "Moved.");
    settle();
    // The snapshot put back above and the first "Moved." share one settle and together cost a
    // single load, from 1 to 2.
    EXPECT_EQ(view.changeLoads(), 2);
    model().outcomes().tell(ActionArea::cleanup, "Moved.");
    settle();
    EXPECT_EQ(view.changeLoads(), 2);
    inject(model().quarantine()).mutateQuarantine([](std::vector<QuarantinedItem>& items) {
        // A blank item is enough: what counts is that the quarantine has changed, not what is in
        // it.
        items.emplace_back();
    });
    settle();
    EXPECT_EQ(view.changeLoads(), 3);
    // The next sample after a minute redraws, and the new minute reads the log again.
    fixture.clock.advance(60);
    // Advancing the clock gives the live model no new sample, so one with the new time is put in
    // by hand to cause the redraw.
    auto next = model().live().snapshot();
    next.time = fixture.clock.now();
    inject(model().live()).setSnapshot(next);
    settle();
    EXPECT_EQ(view.changeLoads(), 4);

    QTest::mouseClick(child<QAbstractButton>(view, "allChanges"), Qt::LeftButton);
    EXPECT_EQ(model().section(), AppSection::quarantine);
    ASSERT_TRUE(model().tabRequest());
    // The link asks for the second tab of the Quarantine section, not the one it would open on by
    // default.
    EXPECT_EQ(model().tabRequest()->tab, 1);
}

TEST_F(HomeViews, AVitalRowOpensItsScreenFromTheSection) {
    // Through the section, so that the press that leaves Home also ends the screen it is on.
    auto section = std::make_unique<SectionView>(model());
    auto& shown = *section;
    section->resize(1100, 1200);
    // The cast calls the show() of QWidget itself, whatever SectionView declares under that name.
    static_cast<QWidget&>(shown).show();
    screen.hold(std::move(section));
    settle();
    auto* home = qobject_cast<HomeView*>(shown.screen());
    ASSERT_NE(home, nullptr);
    const auto rows = home->rightNowCard()->rows();
    // Guards the access to rows[2] below.
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[2]->accessibleDescription(), "Opens Health");
    QTest::mouseClick(rows[2], Qt::LeftButton);
    settle();
    EXPECT_EQ(model().section(), AppSection::health);
    // The section has swapped its screen, so the home and row pointers from above must not be used
    // after this point.
    EXPECT_EQ(qobject_cast<HomeView*>(shown.screen()), nullptr);
}

TEST_F(HomeViews, TheStripTellsOfTheRunningJobAndLetsClicksThrough) {
    RootView& shown = showWindow();
    settle();
    ActivityStrip& strip = shown.activityStrip();
    EXPECT_FALSE(strip.isVisible());
    // With this attribute Qt passes mouse events to whatever lies beneath, so the strip can float
    // over the section without blocking its buttons.
    EXPECT_TRUE(strip.testAttribute(Qt::WA_TransparentForMouseEvents));

    inject(model().jobs()).mutateArchiveJob([](ArchiveState& archive) {
        archive.working = true;
        archive.current = "thesis";
        archive.phase = ZrkArchive::Phase::scanning;
        archive.count = 1;
    });
    settle();
    ASSERT_TRUE(strip.isVisible());
    EXPECT_EQ(strip.titleLabel()->text(), "Archiving “thesis”");
    EXPECT_EQ(strip.detailLabel()->text(), "listing");
    // Listing has no known total yet, and the strip shows only text without a bar.
    EXPECT_FALSE(strip.bar()->isVisible());
    const QRect area = shown.sectionView().geometry();
    // Reads both geometries afresh on each call, so it also holds after the resize. One pixel of
    // difference is allowed because the centre of a rectangle is rounded to whole pixels.
    const auto centred = [&] {
        const QRect placed = strip.geometry();
        return std::abs(placed.center().x() - shown.sectionView().geometry().center().x()) <= 1;
    };
    EXPECT_TRUE(centred());
    EXPECT_LE(strip.geometry().bottom(), area.bottom());

    shown.resize(1500, 900);
    settle();
    EXPECT_TRUE(centred());
    // The area still holds the geometry from before the resize. Lying below its old bottom edge
    // shows that the strip moved down with the taller window.
    EXPECT_GT(strip.geometry().bottom(), area.bottom());

    inject(model().jobs()).mutateArchiveJob([](ArchiveState& archive) { archive.working = false; });
    settle();
    EXPECT_FALSE(strip.isVisible());
}

// Where the desktop animates, the strip moves in from the bottom edge with a fade, and out again.
TEST_F(HomeViews, TheStripMovesInAndOutWhereTheDesktopAnimates) {
    // The effect setting belongs to the whole application and not to this window, so its earlier
    // value is kept to be put back on the last line.
    const bool animated = QApplication::isEffectEnabled(Qt::UI_General);
    QApplication::setEffectEnabled(Qt::UI_General, true);
    RootView& shown = showWindow();
    settle();
    ActivityStrip& strip = shown.activityStrip();
    const QRect area = shown.sectionView().geometry();

    inject(model().jobs()).mutateArchiveJob([](ArchiveState& archive) {
        archive.working = true;
        archive.current = "thesis";
        archive.phase = ZrkArchive::Phase::scanning;
        archive.count = 1;
    });
    settle();
    ASSERT_TRUE(strip.isVisible());
    EXPECT_GT(strip.geometry().bottom(), area.bottom() - 14) << "it starts below its place";
    // Keeps running the event loop until the condition holds or a time limit passes, so the
    // animation can take its time without a fixed wait.
    QTRY_VERIFY(strip.geometry().bottom() <= area.bottom());
    const QRect resting = strip.geometry();

    inject(model().jobs()).mutateArchiveJob([](ArchiveState& archive) { archive.working = false; });
    settle();
    EXPECT_TRUE(strip.isVisible()) << "it fades out rather than vanishing";
    QTRY_VERIFY(!strip.isVisible());
    // Vertical coordinates grow downwards, so a larger top means the strip was heading back to the
    // bottom edge when it disappeared.
    EXPECT_GT(strip.geometry().top(), resting.top());
    QApplication::setEffectEnabled(Qt::UI_General, animated);
}

// The hero and the scan's progress follow each area they read as it changes, without the screen
// being made again: the index's overview, refresh and scan, the Clean up list and its judging,
// and what was moved away.
TEST_F(HomeViews, TheHeroFollowsEachAreaItReads) {
    withRootVolume();
    auto& view = show();
    // Looks the label up on each call, because the hero may be rebuilt between steps. A missing
    // label gives "(none)", which fails as an ordinary text mismatch and not as a crash.
    const std::function<std::string()> sentence = [&] {
        auto* label = child<QLabel>(view, "heroSentence");
        return label == nullptr ? std::string("(none)") : label->accessibleName().toStdString();
    };
    const std::function<std::string()> progress = [&] {
        auto* panel = child<design::ProgressPanel>(view, "scanProgress");
        // Only the first 20 characters are compared, which is exactly "1,234 items read so " with
        // its final space; whatever follows in the sentence is left open.
        return panel == nullptr ? std::string("(none)")
                                : panel->detailLabel()->text().left(20).toStdString();
    };
    StorageOverview overview;
    overview.hasScanData = true;
    overview.lastScan = fixture.clock.now().addingSeconds(-3 * 3600);
    CleanupProposal yourCall;
    yourCall.id = "your-call";
    yourCall.path = "/nowhere/your-call";
    yourCall.size.estimatedReclaimable = 3'000'000'000;
    yourCall.modelOffers = true;
    ScanProgress read;
    read.itemsScanned = 1'234;

    const std::string nothing = "Nothing to clean up right now.";
    const std::string goingThrough = "Going through what the last scan found…";
    const std::string couldGo = "Nothing is recommended right now. " +
                                Format::bytes(yourCall.size.estimatedReclaimable) +
                                " could go if you decide so, each with what you would lose.";
    IndexModel& index = model().index();
    CleanupModel& cleanup = model().cleanup();
    // Each step names one change, makes it, and says which text to read and what it should be. The
    // steps build on each other, since state is never reset between them, so moving or removing
    // one changes what the later ones should expect.
    const struct {
        const char* change;
        std::function<void()> make;
        // A reference to one of the two readers above, which are declared as std::function and not
        // auto so that it binds to them directly.
        const std::function<std::string()>& read;
        std::string shows;
    } steps[] = {
        {"index overview", [&] { inject(index).setOverview(overview); }, sentence, nothing},
        {"judging starts", [&] { inject(cleanup).setModelTask(TaskHandle()); }, sentence,
         goingThrough},
        {"judging ends", [&] { inject(cleanup).setModelTask(std::nullopt); }, sentence, nothing},
        {"index refresh starts", [&] { inject(index).setLoading(true); }, sentence, goingThrough},
        {"index refresh ends", [&] { inject(index).setLoading(false); }, sentence, nothing},
        {"clean up list", [&] { inject(cleanup).setProposals({yourCall}); }, sentence, couldGo},
        {"judging the list", [&] { inject(cleanup).setModelTask(TaskHandle()); }, sentence,
         couldGo},
        {"what is to be judged", [&] { inject(cleanup).setModelToJudge(10); }, sentence,
         "The AI is going through what was found: 0 of 10 so far."},
        {"what was judged", [&] { inject(cleanup).setModelJudged(4); }, sentence,
         "The AI is going through what was found: 4 of 10 so far."},
        {"the list is built again", [&] { inject(cleanup).setProposalsLoading(true); }, sentence,
         goingThrough},
        {"the list is built",
         [&] {
             // Both flags must go down before the plain sentence returns. The counts of 10 to
             // judge and 4 judged stay in the model, so this also shows that they matter only
             // while judging is under way.
             inject(cleanup).setModelTask(std::nullopt);
             inject(cleanup).setProposalsLoading(false);
         },
         sentence, couldGo},
        {"moved away",
         [&] {
             // The proposal stays in the list and only its path is marked as removed. The hero has
             // to leave it out all the same, so the 3 GB no longer counts and the sentence falls
             // back to having nothing to clean.
             inject(model().removals()).mutateRemovedPaths([&](std::set<std::string>& paths) {
                 paths.insert(yourCall.path);
             });
         },
         sentence, nothing},
        {"index scan starts", [&] { inject(index).setScanning(true); }, sentence,
         "Looking at what uses the space. This only reads, nothing is changed."},
        {"index scan progress", [&] { inject(index).setProgress(read); }, progress,
         "1,234 items read so "},
    };
    for (const auto& step : steps) {
        step.make();
        // Settling after each single change ties a failure to one cause, which the message then
        // names.
        settle();
        EXPECT_EQ(step.read(), step.shows) << step.change;
    }
}

// While an action runs, the strip counts the single proposals waiting for it in the Clean up
// area's queue as they come.
TEST_F(HomeViews, TheStripCountsWhatWaitsForTheRunningAction) {
    RootView& shown = showWindow();
    inject(model().actionGate()).setActivity("Moving 2 items to the quarantine");
    settle();
    ActivityStrip& strip = shown.activityStrip();
    ASSERT_TRUE(strip.isVisible());
    EXPECT_EQ(strip.titleLabel()->text(), QStringLiteral("Moving 2 items to the quarantine"));
    // The queue is never emptied between rounds, so the blank proposals add up: one after the
    // first round, two after the second.
    for (const char* waiting : {"1 more waiting", "2 more waiting"}) {
        inject(model().removals()).mutateRemovalQueue([](std::vector<CleanupProposal>& queue) {
            queue.emplace_back();
        });
        settle();
        // The label is fetched and checked again in each round, since the strip may have redrawn
        // itself in between.
        ASSERT_NE(strip.detailLabel(), nullptr);
        EXPECT_EQ(strip.detailLabel()->text().toStdString(), waiting);
    }
}

} // namespace
} // namespace orvane
