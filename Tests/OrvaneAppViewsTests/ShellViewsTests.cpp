/*
 * Drives the window, the menu bar panel and the status images with known data and checks what a
 * user would see. The window and panel tests write state into one area of the real model through
 * `inject`, let the event loop run so that the views catch up, then read widgets back by object
 * name or click them and look at the model again. Each such test has its own fixture, so nothing
 * carries over between them. The image tests need no window: they build cells, call the drawing
 * functions directly and measure widths or count pixels.
 */
#include "OrvaneApp/Model/Cleanup/CleanupRemovalsInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupStateInjection.hpp"
#include "OrvaneApp/Model/Index/IndexStateInjection.hpp"
#include "OrvaneApp/Model/Live/LiveStateInjection.hpp"
#include "OrvaneApp/Model/Policies/PolicyStateInjection.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsInjection.hpp"
#include "OrvaneApp/Views/Shell/MenuBarImage.hpp"
#include "OrvaneApp/Views/Shell/MenuBarPanel.hpp"
#include "OrvaneApp/Views/Shell/RootView.hpp"
#include "OrvaneApp/Views/Shell/SectionView.hpp"
#include "OrvaneApp/Views/Shell/Sidebar.hpp"
#include "OrvaneApp/Views/Shell/SidebarRules.hpp"
#include "OrvaneApp/Views/Shell/TrayIconImage.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/RootVolume.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::AppModelFixture;

Reading value(double number) {
    return Reading(number, "", Provenance::publicAPI, MetricStatus::ok(), Date(0));
}

// Only the processor figures and the root volume are filled in. Tests add the readings they need
// on top, and rely on the rest staying unset, as the panel test does when it expects no Power row.
SystemSnapshot snapshotWithRoot() {
    SystemSnapshot snapshot;
    snapshot.cpu.totalPercent = 42;
    snapshot.cpu.intervalSeconds = 2;
    snapshot.disk.volumes = {testing::rootVolume()};
    return snapshot;
}

ActivePolicy policy() {
    ActivePolicy made;
    made.pid = 999'999;
    made.startTime = 1;
    made.name = "gone";
    return made;
}

// The id is copied from `kind` before `kind` is moved into the alert, and the title reads
// `made.kind`, since the parameter no longer holds its text by then. Swapping the first two
// assignments would leave the id unspecified.
SystemAlert alert(std::string kind, AlertSeverity severity) {
    SystemAlert made;
    made.id = kind;
    made.kind = std::move(kind);
    made.severity = severity;
    made.title = "About " + made.kind;
    return made;
}

// A shown window root over the real model of the fixture.
class ShellViews : public ::testing::Test {
protected:
    // The window must be shown, not just built: a child of a hidden window reports `isVisible()`
    // as false, so the tests that wait for a button to appear would fail.
    void SetUp() override {
        root = std::make_unique<RootView>(fixture.model());
        root->resize(1200, 800);
        root->show();
        settle();
    }
    // The window goes while the model it was given is still alive. The member order gives the same
    // guarantee, as `root` is declared after `fixture` and so is destroyed first; keep that order.
    void TearDown() override { root.reset(); }

    // Handles the events already pending and returns without waiting for later ones. Call it after
    // each change to the model and before reading a widget, or the check may see the old state.
    static void settle() { QCoreApplication::processEvents(); }
    AppModel& model() { return fixture.model(); }

    AppModelFixture fixture;
    std::unique_ptr<RootView> root;
};

TEST_F(ShellViews, RowsRouteEverySectionAndDiscardThePreviousScreen) {
    for (const AppSection section : allAppSections) {
        // A QPointer turns null when its widget is destroyed, so it can tell a deleted screen from
        // one that is merely hidden. It must be taken before the click, while the old screen is
        // still the current one.
        QPointer<QWidget> before = root->sectionView().screen();
        SidebarRow* row = root->sidebar().row(section);
        ASSERT_NE(row, nullptr);
        QTest::mouseClick(row, Qt::LeftButton);
        settle();
        EXPECT_EQ(model().section(), section);
        EXPECT_EQ(root->sectionView().section(), section);
        EXPECT_EQ(root->sectionView().screen()->objectName(),
                  QStringLiteral("screen-") + QString::fromLatin1(rawValue(section).data()));
        // Home is the section shown at start, and choosing the shown section keeps its screen, as
        // the next test checks. It is therefore left out here, while a click on another section
        // must destroy the screen before it.
        if (section != AppSection::home) {
            EXPECT_TRUE(before.isNull()) << rawValue(section);
        }
        // Checks all rows, not just the clicked one, so a previous row that stayed checked is
        // caught too.
        for (const AppSection other : allAppSections) {
            EXPECT_EQ(root->sidebar().row(other)->isChecked(), other == section);
        }
    }
}

TEST_F(ShellViews, ChoosingTheShownSectionKeepsItsScreen) {
    // The spy counts from here on, so the signals sent while the window was being set up do not
    // matter.
    QSignalSpy changes(&model(), &AppModel::sectionDidChange);
    QPointer<QWidget> screen = root->sectionView().screen();
    QTest::mouseClick(root->sidebar().row(AppSection::home), Qt::LeftButton);
    settle();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(screen.isNull());
    EXPECT_TRUE(root->sidebar().row(AppSection::home)->isChecked());
}

TEST_F(ShellViews, BatteryRowFollowsTheCapabilityReportButRoutingDoesNot) {
    // The row is present before a report is injected; it takes a report without a battery to
    // remove it.
    EXPECT_NE(root->sidebar().row(AppSection::battery), nullptr);
    CapabilityReport report;
    report.hardware.hasBattery = false;
    inject(model().systemFacts()).setCapabilities(report);
    settle();
    EXPECT_EQ(root->sidebar().row(AppSection::battery), nullptr);
    // With the row gone there is nothing to click, so the section is set on the model. The view
    // must still follow.
    model().setSection(AppSection::battery);
    settle();
    EXPECT_EQ(root->sectionView().section(), AppSection::battery);
}

// Two alerts are active, yet the Home badge counts one. The overall tone is that of the worse
// alert: one warning and one critical give bad, and an empty list brings it back to good.
TEST_F(ShellViews, BadgesFollowTheAlerts) {
    inject(model().live())
        .setActiveAlerts({alert("disk-low", AlertSeverity::warning),
                          alert("runaway-cpu:4:5", AlertSeverity::critical)});
    settle();
    EXPECT_EQ(root->sidebar().row(AppSection::home)->badge().accessibleName, "1 alert");
    EXPECT_EQ(root->sidebar().row(AppSection::activity)->badge().tone, BadgeTone::bad);
    // `badge()` gives only the row's value, so the child widget is looked up as well to see that
    // the value reached the screen.
    auto* badge = root->sidebar().row(AppSection::home)->findChild<QWidget*>("sidebarBadge");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->accessibleName(), QStringLiteral("1 alert"));
    EXPECT_EQ(root->stateTone(), StateTone::bad);

    inject(model().live()).setActiveAlerts({});
    settle();
    EXPECT_EQ(root->sidebar().row(AppSection::home)->badge().kind, SidebarBadge::Kind::none);
    // `findChild` also finds hidden children, so null means that the badge widget has left the
    // row, not that it is out of sight.
    EXPECT_EQ(root->sidebar().row(AppSection::home)->findChild<QWidget*>("sidebarBadge"), nullptr);
    EXPECT_EQ(root->stateTone(), StateTone::good);
}

TEST_F(ShellViews, LiftingAllLimitsRevertsAndHidesTheButton) {
    // The button exists from the start and is only hidden, so this pointer stays usable through
    // the whole test while its visibility changes.
    auto* lift = root->sidebar().findChild<QAbstractButton*>("liftAllLimits");
    ASSERT_NE(lift, nullptr);
    EXPECT_FALSE(lift->isVisible());
    inject(model().policies()).setActivePolicies({policy()});
    settle();
    ASSERT_TRUE(lift->isVisible());
    EXPECT_EQ(lift->toolTip(),
              QStringLiteral("Immediately resumes and restores every process Kestrin is limiting"));
    QTest::mouseClick(lift, Qt::LeftButton);
    settle();
    EXPECT_TRUE(model().policies().activePolicies().empty());
    EXPECT_EQ(model().outcomes().lastActionMessage(), "All process policies were reverted.");
    EXPECT_FALSE(lift->isVisible());
}

TEST_F(ShellViews, TheStartUpDiskLeadsToTheDiskSection) {
    auto* disk = root->sidebar().findChild<QAbstractButton*>("startupDisk");
    ASSERT_NE(disk, nullptr);
    EXPECT_FALSE(disk->isVisible());
    // The button stays hidden until a snapshot brings a root volume. The name and sizes checked
    // below come from the shared `rootVolume()` helper, so a change there has to be matched here.
    inject(model().live()).setSnapshot(snapshotWithRoot());
    settle();
    ASSERT_TRUE(disk->isVisible());
    EXPECT_EQ(disk->toolTip(), QStringLiteral("148 GB free of 512 GB"));
    EXPECT_EQ(disk->findChild<QLabel*>("startupDiskName")->text(), QStringLiteral("Debian"));
    QTest::mouseClick(disk, Qt::LeftButton);
    settle();
    EXPECT_EQ(model().section(), AppSection::disk);
}

// The window is asked for 400 by 300, far below the 760 by 560 the section area must keep, and the
// sidebar may not give up width to make room.
TEST_F(ShellViews, TheSectionAreaKeepsItsMinimumSize) {
    root->resize(400, 300);
    settle();
    EXPECT_GE(root->sectionView().width(), 760);
    EXPECT_GE(root->sectionView().height(), 560);
    EXPECT_EQ(root->sidebar().width(), Sidebar::sidebarWidth);
}

// The Clean up row's badge follows each area it reads as it changes: the Clean up list and its
// judging, the index's scan, and what was moved away.
TEST_F(ShellViews, TheCleanUpBadgeFollowsEachAreaItReads) {
    CleanupProposal recommended;
    recommended.id = "recommended";
    recommended.path = "/nowhere/recommended";
    recommended.size.estimatedReclaimable = 2'000'000'000;
    recommended.autoSelectable = true;
    // The expected text is built with the same formatter the app offers, so the test does not
    // depend on how two billion bytes are written.
    const std::string size = Format::bytes(recommended.size.estimatedReclaimable) + " recommended";
    const std::string working = SidebarText::working;
    const auto badge = [&] {
        return root->sidebar().row(AppSection::cleanup)->badge().accessibleName;
    };
    // The steps build on one another and their order matters. The proposal from the first step
    // stays in the list, which is why the size returns when a scan or a judging ends. A task
    // handle being present is enough to count as judging, even a default one, and `nullopt` ends
    // it. The last step leaves the list alone and marks the path as removed, which clears the
    // badge.
    const struct {
        const char* change;
        std::function<void()> make;
        std::string shows;
    } steps[] = {
        {"clean up list", [&] { inject(model().cleanup()).setProposals({recommended}); }, size},
        {"index scan starts", [&] { inject(model().index()).setScanning(true); }, working},
        {"index scan ends", [&] { inject(model().index()).setScanning(false); }, size},
        {"judging starts", [&] { inject(model().cleanup()).setModelTask(TaskHandle()); }, working},
        {"judging ends", [&] { inject(model().cleanup()).setModelTask(std::nullopt); }, size},
        {"moved away",
         [&] {
             inject(model().removals()).mutateRemovedPaths([&](std::set<std::string>& paths) {
                 paths.insert(recommended.path);
             });
         },
         ""},
    };
    for (const auto& step : steps) {
        step.make();
        settle();
        EXPECT_EQ(badge(), step.shows) << step.change;
    }
}

class PanelViews : public ::testing::Test {
protected:
    AppModelFixture fixture;
};

TEST_F(PanelViews, RowsButtonsAndSignals) {
    AppModel& model = fixture.model();
    SystemSnapshot snapshot = snapshotWithRoot();
    // The fraction is cut, not rounded: 87.6 must read 87% below, where rounding would give 88%.
    snapshot.battery.chargePercent = value(87.6);
    inject(model.live()).setSnapshot(snapshot);
    // The two series sit on either side of the sparkline's threshold: memory gets two points and
    // must show no line, the processor gets three and must show one.
    LiveSeries two;
    two.append(1);
    two.append(2);
    inject(model.live()).setMemLive(two);
    LiveSeries three = two;
    three.append(3);
    inject(model.live()).setCpuLive(three);
    MenuBarPanel panel(model);
    // The spy is attached before `show()`, otherwise the first visibility signal would be missed
    // and the count of 1 would fail.
    QSignalSpy visibility(&panel, &MenuBarPanel::visibilityChanged);
    panel.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(visibility.count(), 1);

    EXPECT_NE(panel.findChild<QWidget*>("panelRow-CPU")->findChild<QWidget*>("panelSparkline"),
              nullptr);
    EXPECT_EQ(panel.findChild<QWidget*>("panelRow-Memory")->findChild<QWidget*>("panelSparkline"),
              nullptr);
    EXPECT_EQ(panel.findChild<QWidget*>("panelRow-Battery")->accessibleName(),
              QStringLiteral("Battery 87%"));
    EXPECT_EQ(panel.findChild<QWidget*>("panelRow-Power"), nullptr);
    EXPECT_EQ(panel.findChild<QWidget*>("panelRevert"), nullptr);
    EXPECT_TRUE(panel.findChildren<QWidget*>("panelAlert").isEmpty());

    inject(model.policies()).setActivePolicies({policy()});
    // Three alerts go in and two lines must come out. The panel is already open, so this also
    // checks that it follows later changes.
    inject(model.live())
        .setActiveAlerts({alert("a", AlertSeverity::info), alert("b", AlertSeverity::warning),
                          alert("c", AlertSeverity::critical)});
    QCoreApplication::processEvents();
    EXPECT_EQ(panel.findChildren<QWidget*>("panelAlert").size(), 2);
    auto* revert = panel.findChild<QAbstractButton*>("panelRevert");
    ASSERT_NE(revert, nullptr);
    QTest::mouseClick(revert, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(model.policies().activePolicies().empty());
    EXPECT_EQ(model.outcomes().lastActionMessage(), "All process policies were reverted.");
    EXPECT_EQ(panel.findChild<QWidget*>("panelRevert"), nullptr);

    QSignalSpy open(&panel, &MenuBarPanel::openMainWindowRequested);
    QSignalSpy quit(&panel, &MenuBarPanel::quitRequested);
    QTest::mouseClick(panel.findChild<QAbstractButton*>("panelOpen"), Qt::LeftButton);
    QTest::mouseClick(panel.findChild<QAbstractButton*>("panelQuit"), Qt::LeftButton);
    EXPECT_EQ(open.count(), 1);
    EXPECT_EQ(quit.count(), 1);
    // The signal is expected during `hide()` itself, as no events are run before the count. The
    // count is asserted because `at(1)` below needs a second entry.
    panel.hide();
    ASSERT_EQ(visibility.count(), 2);
    EXPECT_FALSE(visibility.at(1).at(0).toBool());
}

// --- The status image -------------------------------------------------------------------------

std::vector<TrayCell> cellsOf(const std::vector<std::string>& ids) {
    // Memory is given as 61 of 100 bytes, so its share is a plain 61%. No network reading is set,
    // though tests also ask for that cell.
    SystemSnapshot snapshot = snapshotWithRoot();
    snapshot.memory.totalBytes = 100;
    snapshot.memory.usedBytes = 61;
    snapshot.thermal.cpuTemperature = value(58);
    snapshot.thermal.systemPowerWatts = value(9);
    snapshot.battery.chargePercent = value(100);
    return menuBarCells(ids, snapshot);
}

TEST(MenuBarImage, WidthsFollowTheLeadingGlyphAndColumns) {
    const double brand = MenuBarImage::brandWidth();
    EXPECT_EQ(brand, 14);
    // Without cells only the glyph is drawn, so being hot adds neither a second glyph nor a gap.
    EXPECT_EQ(MenuBarImage::width({}, false), brand);
    EXPECT_EQ(MenuBarImage::width({}, true), brand);
    const auto one = cellsOf({"cpu"});
    const auto two = cellsOf({"cpu", "memory"});
    const auto three = cellsOf({"cpu", "memory", "network"});
    // Hot puts the glyph and a column gap before the columns.
    EXPECT_EQ(MenuBarImage::width(one, true), MenuBarImage::width(one, false) + brand + 7);
    // The gap after the glyph depends on the columns: 7 for a single one, so hot adds 14 + 7 = 21,
    // but 5 for two, so hot adds 14 + 5 = 19.
    EXPECT_EQ(MenuBarImage::width(two, true), MenuBarImage::width(two, false) + brand + 5);
    EXPECT_GT(MenuBarImage::width(three, false), MenuBarImage::width(two, false) + 5);
    // The columns are measured from the samples, so the figures never change the width.
    auto wide = two;
    wide[0].text = "100000%";
    EXPECT_EQ(MenuBarImage::width(wide, false), MenuBarImage::width(two, false));
}

TEST(MenuBarImage, ImagesAreTwentyTwoPointsHighAtScaleTwoOrMore) {
    const auto two = cellsOf({"cpu", "memory"});
    // A scale of 1 is raised to 2, so 22 points become 44 pixels. A scale above 2 is kept: 3 gives
    // 22 * 3 = 66 at the end of this test.
    const QImage image = MenuBarImage::image(two, false, 1);
    EXPECT_EQ(image.devicePixelRatio(), 2);
    EXPECT_EQ(image.height(), 44);
    EXPECT_EQ(image.width(), static_cast<int>(std::ceil(MenuBarImage::width(two, false) * 2)));
    // Something is drawn, and only in black.
    bool drawn = false;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 0) {
                drawn = true;
                EXPECT_EQ(pixel.red(), 0);
            }
        }
    }
    EXPECT_TRUE(drawn);
    EXPECT_EQ(MenuBarImage::image({}, false, 3).height(), 66);
}

TEST(MenuBarImage, WithoutANotchEveryCellFits) {
    EXPECT_EQ(MenuBarImage::room(), std::nullopt);
    const auto all = cellsOf({"cpu", "memory", "temperature", "power", "network", "battery"});
    EXPECT_EQ(MenuBarImage::fitting(all, std::nullopt, false), all);
    // The limit is inclusive: the exact width of the first two cells lets both in. A width of 3 is
    // too little for even one, and the result is empty rather than a cut cell.
    const double twoWide = MenuBarImage::width(std::span(all).first(2), false);
    EXPECT_EQ(MenuBarImage::fitting(all, twoWide, false).size(), 2u);
    EXPECT_TRUE(MenuBarImage::fitting(all, 3, false).empty());
}

// --- The tray icon ---------------------------------------------------------------------------

TrayCell cell(const std::string& id, const std::string& text) {
    return {id, id, id, text, "99%"};
}

// The smallest rectangle holding every pixel drawn.
QRect inkBounds(const QImage& image) {
    // A default QRect is null, and uniting it with a pixel gives just that pixel, so the origin is
    // not drawn into the bounds. An image without ink returns the null rectangle, whose height is
    // 0.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y).alpha() > 0) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

TEST(TrayIconImage, TheFigureShownIsTheFirstCellsWithoutItsUnit) {
    struct Case {
        std::vector<TrayCell> cells;
        bool hot;
        std::optional<std::string> figure;
    };
    // The signs %, ° and W are dropped, but K and M stay, because 12 and 12K are different
    // amounts. Hot wins over a cell that has a figure, and no cells give no figure.
    const std::vector<Case> cases{
        {{cell("cpu", "42%"), cell("memory", "61%")}, false, "42"},
        {{cell("cpu", "100")}, false, "100"},
        {{cell("temperature", "58°")}, false, "58"},
        {{cell("power", "7W")}, false, "7"},
        {{cell("network", "12K")}, false, "12K"},
        {{cell("network", "1.0M")}, false, "1.0M"},
        {{cell("cpu", "42%")}, true, std::nullopt},
        {{}, false, std::nullopt},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(trayFigure(testCase.cells, testCase.hot), testCase.figure)
            << (testCase.cells.empty() ? "none" : testCase.cells.front().text);
    }
}

TEST(TrayIconImage, AFigureFillsTheSquareAtTheSizesTraysDraw) {
    for (const int side : TrayIconImage::sides) {
        // Three digits fit only smaller than two.
        for (const auto& [text, tallest] : {std::pair{"7%", 9}, {"42%", 9}, {"100", 7}}) {
            const std::vector<TrayCell> cells{cell("cpu", text), cell("memory", "61%")};
            ASSERT_EQ(TrayIconImage::mark(cells, false, side), TrayIconImage::Mark::figure);
            const QImage image = TrayIconImage::image(cells, false, Qt::black, side);
            ASSERT_EQ(image.size(), QSize(side, side));
            // `right()` and `bottom()` name the last pixel inside, hence the `side - 1` in the
            // margins below. With side 22 and ink from 2 to 18, the margins are 2 and 21 - 18 = 3,
            // which differ by 1 and pass.
            const QRect ink = inkBounds(image);
            // Digits as tall as the figure's width allows, inside the square.
            EXPECT_GE(ink.height(), tallest) << side << " " << text;
            EXPECT_TRUE(QRect(0, 0, side, side).contains(ink)) << side << " " << text;
            // Centred: the margins left and right differ by at most a pixel or two.
            EXPECT_LE(std::abs(ink.left() - (side - 1 - ink.right())), 2) << side << " " << text;
            EXPECT_LE(std::abs(ink.top() - (side - 1 - ink.bottom())), 2) << side << " " << text;
        }
    }
}

TEST(TrayIconImage, WhenNoFigureReadsTheBrandStandsWithADot) {
    struct Case {
        std::vector<TrayCell> cells;
        bool hot;
    };
    // Three ways to end at the glyph: no cells, a text too wide to read at these sizes, and a hot
    // state that overrules a figure that would fit.
    const std::vector<Case> cases{
        {{}, false},
        {{cell("network", "999K")}, false},
        {{cell("cpu", "42%")}, true},
    };
    for (const int side : TrayIconImage::sides) {
        for (const Case& testCase : cases) {
            const std::string name = std::to_string(side) + " " +
                                     (testCase.cells.empty() ? "none" : testCase.cells[0].text);
            EXPECT_EQ(TrayIconImage::mark(testCase.cells, testCase.hot, side),
                      TrayIconImage::Mark::glyph)
                << name;
            const QImage image =
                TrayIconImage::image(testCase.cells, testCase.hot, Qt::black, side, 2);
            ASSERT_EQ(image.size(), QSize(side * 2, side * 2));
            // The glyph covers most of the square, the dot fills its lower right corner.
            const QRect ink = inkBounds(image);
            EXPECT_GE(ink.width(), side) << name;
            EXPECT_GE(ink.height(), side) << name;
            // Aims at a point inside the dot, in pixels at scale 2. For side 22 that is 2 * (22 -
            // 3.74 - 0.5) = 35.52, cut to 35 of 44, the same across and down. Full opacity is
            // required there, so a soft edge would not pass.
            const int dot = static_cast<int>(2 * (side - side * 0.17 - 0.5));
            EXPECT_EQ(image.pixelColor(dot, dot).alpha(), 255) << name;
        }
    }
}

TEST(TrayIconImage, TheIconCarriesEverySizeAtBothScales) {
    const std::vector<TrayCell> cells{cell("cpu", "42%")};
    const QIcon icon = TrayIconImage::icon(cells, false, Qt::black);
    const QList<QSize> sizes = icon.availableSizes();
    // 22 and 24 are the sizes at scale 1, 44 and 48 the same two at scale 2.
    for (const int side : {22, 24, 44, 48}) {
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
    }
}

} // namespace
} // namespace orvane
