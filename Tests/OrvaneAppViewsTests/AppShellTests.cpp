/*
 * Checks the main window's commands and the tray item against a fixture model, by triggering their
 * actions directly and spying on their signals. TrayItem learns whether a tray exists from a
 * callback, so each test decides that for itself. Model changes reach the item's tooltip and its
 * presence through queued updates, which is why some tests run the event loop before they look.
 */
#include "OrvaneApp/Model/Live/LiveStateInjection.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsInjection.hpp"
#include "OrvaneApp/Views/Shell/MainWindow.hpp"
#include "OrvaneApp/Views/Shell/MenuBarPanel.hpp"
#include "OrvaneApp/Views/Shell/TrayItem.hpp"
#include "Support/AppModelFixture.hpp"

#include <QAction>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::AppModelFixture;

TEST(MainWindowCommands, GoListsEverySectionWithItsShortcut) {
    AppModelFixture fixture;
    AppModel& model = fixture.model();
    CapabilityReport noBattery;
    noBattery.hardware.hasBattery = false;
    // Set before the window is built. Battery must still be listed on a machine without one, or
    // each later section would move to another shortcut.
    inject(model.systemFacts()).setCapabilities(noBattery);
    MainWindow window(model);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kestrin"));
    // Stops the test when the count is off, because the loop below indexes nine actions. Index 0
    // pairs with Ctrl+1 and index 8 with Ctrl+9.
    ASSERT_EQ(window.goActions().size(), 9);
    const QStringList titles{"Home",     "Clean up", "Disk",   "Apps",    "Quarantine",
                             "Activity", "Battery",  "Health", "Settings"};
    for (qsizetype index = 0; index < 9; ++index) {
        QAction* action = window.goActions()[index];
        EXPECT_EQ(action->text(), titles[index]);
        EXPECT_EQ(action->shortcut(), QKeySequence(QStringLiteral("Ctrl+%1").arg(index + 1)));
    }
    QSignalSpy changes(&model, &AppModel::sectionDidChange);
    window.goActions()[6]->trigger();
    EXPECT_EQ(model.section(), AppSection::battery);
    // Choosing the section that is already open must not announce a change, so the count stays at
    // 1 after two triggers.
    window.goActions()[6]->trigger();
    EXPECT_EQ(changes.count(), 1);
    EXPECT_FALSE(window.checkForUpdates().isEnabled());
}

TEST(MainWindowCommands, RevertingWithoutPoliciesStillReports) {
    AppModelFixture fixture;
    MainWindow window(fixture.model());
    EXPECT_EQ(window.revertAllPolicies().shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+.")));
    window.revertAllPolicies().trigger();
    // There was nothing to revert, yet the command leaves a message, so the user sees that it ran.
    EXPECT_TRUE(fixture.model().policies().activePolicies().empty());
    EXPECT_EQ(fixture.model().outcomes().lastActionMessage(),
              "All process policies were reverted.");
}

TEST(MainWindowCommands, VisibilityIsReported) {
    AppModelFixture fixture;
    MainWindow window(fixture.model());
    QSignalSpy visibility(&window, &MainWindow::visibilityChanged);
    window.show();
    window.close();
    window.present();
    // Show, close and present each report once, in that order. The count is asserted first because
    // the lines below index into the recorded signals.
    ASSERT_EQ(visibility.count(), 3);
    EXPECT_TRUE(visibility.at(0).at(0).toBool());
    EXPECT_FALSE(visibility.at(1).at(0).toBool());
    EXPECT_TRUE(visibility.at(2).at(0).toBool());
}

TEST(MainWindowShell, CtrlWClosesTheWindowWhichComesBackWhereItWas) {
    AppModelFixture fixture;
    MainWindow window(fixture.model());
    window.show();
    window.move(130, 90);
    // Read back instead of assuming (130, 90), since the platform may adjust a requested position.
    const QPoint where = window.pos();
    EXPECT_EQ(window.closeWindow().shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    window.closeWindow().trigger();
    EXPECT_TRUE(window.isHidden());
    window.move(0, 0); // as a window manager would place a new window
    // Neither this move nor a second hide, both made while the window is already hidden, may
    // overwrite the position remembered at closing; otherwise present() would bring the window
    // back at (0, 0).
    window.hide();
    window.present();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.pos(), where);
}

TEST(MenuBarExtraItem, TheTrayGoingAwayDropsTheItemAndSaysSo) {
    AppModelFixture fixture;
    bool available = true;
    // The callback captures the flag by reference, so the test can take the tray away later. The
    // item asks again when trayAvailabilityChanged() is called.
    TrayItem extra(fixture.model(), [&available] { return available; });
    ASSERT_NE(extra.trayIcon(), nullptr);
    QSignalSpy lost(&extra, &TrayItem::trayLost);
    available = false;
    extra.trayAvailabilityChanged();
    EXPECT_EQ(extra.trayIcon(), nullptr);
    EXPECT_EQ(lost.count(), 1);
    available = true;
    extra.trayAvailabilityChanged();
    EXPECT_NE(extra.trayIcon(), nullptr);
    // The tray's return brings the icon back but is not reported as a loss, so the count stays at
    // 1.
    EXPECT_EQ(lost.count(), 1);
}

TEST(MenuBarExtraItem, TheIconIsTheStatusImageAndChangesWithTheFigures) {
    AppModelFixture fixture;
    AppModel& model = fixture.model();
    AppSettings settings = model.settings();
    settings.menuBarMetrics = {"cpu"};
    model.setSettings(settings);
    SystemSnapshot snapshot;
    snapshot.cpu.totalPercent = 42;
    snapshot.cpu.intervalSeconds = 2;
    inject(model.live()).setSnapshot(snapshot);
    TrayItem extra(model, [] { return true; });
    ASSERT_NE(extra.trayIcon(), nullptr);
    const QImage first = extra.statusImage();
    // Takes an image with no metric chosen. The lambda changes the model's settings as it goes, so
    // the test must put the CPU metric back before it compares a new figure.
    const QImage brand = [&] {
        AppSettings none = model.settings();
        none.menuBarMetrics.clear();
        model.setSettings(none);
        return extra.statusImage();
    }();
    // A square for the panel: the figure, or the brand glyph when there is none; a new
    // figure redraws it.
    EXPECT_EQ(first.size(), QSize(44, 44));
    EXPECT_EQ(brand.size(), first.size());
    EXPECT_NE(first, brand);
    model.setSettings(settings);
    snapshot.cpu.totalPercent = 97;
    inject(model.live()).setSnapshot(snapshot);
    // Compared before the event loop runs: the image already follows the model here, while the
    // tooltip is checked only after the pending events have run.
    EXPECT_NE(extra.statusImage(), first);
    QCoreApplication::processEvents();
    EXPECT_EQ(extra.trayIcon()->toolTip(), QStringLiteral("Kestrin, CPU 97%"));
}

// Triggers the panel's own close action after checking that it is bound to Escape, so the test
// does not depend on keyboard focus.
TEST(MenuBarExtraItem, EscapeClosesThePanel) {
    AppModelFixture fixture;
    TrayItem extra(fixture.model(), [] { return true; });
    extra.openPanelAt(QPoint(40, 30));
    ASSERT_NE(extra.panel(), nullptr);
    ASSERT_TRUE(extra.panel()->isVisible());
    auto* close = extra.panel()->findChild<QAction*>(QStringLiteral("closePanel"));
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->shortcut(), QKeySequence(Qt::Key_Escape));
    close->trigger();
    EXPECT_FALSE(extra.panel()->isVisible());
}

TEST(MenuBarExtraItem, NoTrayMeansNoItemAndTheSettingStays) {
    AppModelFixture fixture;
    AppModel& model = fixture.model();
    TrayItem extra(model, [] { return false; });
    EXPECT_EQ(extra.trayIcon(), nullptr);
    // A missing tray hides the item only for now. The setting stays on in the model and in the
    // store, so the item can appear once a tray exists.
    EXPECT_TRUE(model.settings().menuBarEnabled);
    EXPECT_TRUE(fixture.model().settingsStore()->load().menuBarEnabled);
}

TEST(MenuBarExtraItem, TheItemFollowsTheSettingAndOpensThePanel) {
    AppModelFixture fixture;
    AppModel& model = fixture.model();
    SystemSnapshot snapshot;
    snapshot.cpu.totalPercent = 42;
    snapshot.cpu.intervalSeconds = 2;
    snapshot.memory.totalBytes = 100;
    // 61 of 100 bytes gives the 61% in the tooltip. No metrics are chosen here, so the text also
    // shows the defaults: CPU, then memory.
    snapshot.memory.usedBytes = 61;
    inject(model.live()).setSnapshot(snapshot);
    TrayItem extra(model, [] { return true; });
    ASSERT_NE(extra.trayIcon(), nullptr);
    EXPECT_EQ(extra.trayIcon()->toolTip(), QStringLiteral("Kestrin, CPU 42%, Memory 61%"));
    EXPECT_FALSE(extra.trayIcon()->icon().isNull());

    QSignalSpy shown(&extra, &TrayItem::panelVisibilityChanged);
    extra.openPanelAt(QPoint(40, 30));
    ASSERT_NE(extra.panel(), nullptr);
    EXPECT_TRUE(extra.panel()->isVisible());
    EXPECT_EQ(shown.count(), 1);
    QSignalSpy open(&extra, &TrayItem::openMainWindowRequested);
    // Emits the panel's signal in place of a click. The item must pass it on and also close the
    // panel.
    emit extra.panel()->openMainWindowRequested();
    EXPECT_EQ(open.count(), 1);
    EXPECT_FALSE(extra.panel()->isVisible());

    AppSettings settings = model.settings();
    settings.menuBarEnabled = false;
    model.setSettings(settings);
    // The item is removed by a queued update, so the icon is checked only after the event loop has
    // run.
    QCoreApplication::processEvents();
    EXPECT_EQ(extra.trayIcon(), nullptr);
}

} // namespace
} // namespace orvane
