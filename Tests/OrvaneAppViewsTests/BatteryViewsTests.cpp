/*
 * Checks the battery page and its charge control card by showing the widgets over a live AppModel
 * and asserting on the text, visibility and state they end up with. A typical test puts readings
 * or a charge state into the model, builds a widget through the fixture, clicks in it, and then
 * reads both widget and model. Since a widget picks up the model when it is made, the starting
 * state goes in first, and later changes are followed by settle() before the widgets are read
 * again. Work that leaves the UI thread has to be finished with finishBackgroundWork(), which the
 * teardown also does for whatever a test leaves running.
 */
#include "OrvaneApp/Design/Badge.hpp"
#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/PageHeader.hpp"
#include "OrvaneApp/Design/PlainSymbolButton.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/TimeSeriesChart.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Charge/ChargeStateInjection.hpp"
#include "OrvaneApp/Model/Live/LiveStateInjection.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Views/Battery/BatteryView.hpp"
#include "OrvaneApp/Views/Battery/ChargeControlCard.hpp"
#include "OrvaneApp/Views/Battery/ChargeInstallSheet.hpp"
#include "OrvaneApp/Views/SegmentedPicker.hpp"
#include "OrvaneApp/Views/Shell/SectionView.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/BackgroundWork.hpp"
#include "Support/ShownScreen.hpp"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMessageBox>
#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::AppModelFixture;

// The date is fixed, so readings built here do not depend on when the test runs.
Reading value(double number) {
    return Reading(number, "", Provenance::publicAPI, MetricStatus::ok(), Date(0));
}

ChargeHardwareVerification verifiedModel() {
    return {ChargeHardwareVerification::Verified{"ThinkPad T14"}};
}

// A limit of 0 stands for a service that runs without limiting, so it also switches the state
// text: 0 gives "off", while 80 gives "active" with limit 80. The other values stay the same: 70
// percent charge with the adapter on.
ChargeControlState runningAt(std::int64_t limit) {
    ChargeDaemonStatus status;
    status.state = limit == 0 ? "off" : "active";
    status.limit = limit;
    status.percent = 70;
    status.adapterOn = 1;
    return {ChargeControlState::Running{status, verifiedModel()}};
}

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Searches the whole tree below the parent by object name and type, and returns null when nothing
// matches. A null result is how the tests prove that a part was not built at all, as opposed to
// hidden. Where a widget may be missing, assert on the pointer before using it.
template <typename Widget> Widget* child(QWidget& parent, const char* name) {
    return parent.findChild<Widget*>(QString::fromLatin1(name));
}

// Compares the full label, so a changed button text makes this return null, and the callers click
// the result without checking it.
QAbstractButton* dialogButton(QWidget* dialog, const char* label) {
    for (auto* button : dialog->findChildren<QAbstractButton*>()) {
        if (button->text() == text(label)) {
            return button;
        }
    }
    return nullptr;
}

// A screen shown over the real model of the fixture.
class BatteryViews : public ::testing::Test {
protected:
    // The screen goes first, so no widget is left to react while the remaining work finishes. Both
    // steps run before the members are destroyed, so the model is still alive for that work.
    void TearDown() override {
        screen.reset();
        testing::finishBackgroundWork();
    }

    AppModel& model() { return fixture.model(); }

    // Edits a copy of the current snapshot and puts it back whole, so everything outside the
    // battery keeps its value. With the default of 64 and a discharging state, the page header
    // reads "64%, on battery."
    void withBattery(double percent = 64) {
        auto snapshot = model().live().snapshot();
        snapshot.battery.isPresent = true;
        snapshot.battery.chargePercent = value(percent);
        snapshot.battery.state = ChargingState::discharging;
        inject(model().live()).setSnapshot(snapshot);
    }

    // Hands ownership to the screen and returns a reference to the widget, which must not be used
    // once the screen is reset.
    template <typename Screen> Screen& show(std::unique_ptr<Screen> made) {
        return screen.show(std::move(made));
    }

    static void settle() { testing::ShownScreen::settle(); }

    // Declared before the screen because members are destroyed in reverse order, so the model
    // outlives the widgets that refer to it.
    AppModelFixture fixture;
    testing::ShownScreen screen{QSize(1100, 900)};
};

TEST_F(BatteryViews, WithoutABatteryOnlyTheNoticeShows) {
    auto& view = show(std::make_unique<BatteryView>(model()));
    EXPECT_EQ(view.header()->titleLabel()->text(), "Battery");
    EXPECT_EQ(view.header()->subtitleLabel()->text(), "This computer has no battery.");
    EXPECT_FALSE(view.rangePicker()->isVisible());
    auto* notice = child<design::NoticeView>(view, "noBatteryNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->titleLabel()->text(), "This computer has no battery");
    // The content exists even without a battery and is merely hidden, which is why it can be
    // looked up here without a null check.
    EXPECT_FALSE(child<QWidget>(view, "batteryContent")->isVisible());

    // The first real sample brings the whole page.
    withBattery();
    settle();
    EXPECT_TRUE(view.rangePicker()->isVisible());
    EXPECT_FALSE(notice->isVisible());
    EXPECT_EQ(view.header()->subtitleLabel()->text(), "64%, on battery.");
}

TEST_F(BatteryViews, TheSectionShowsTheScreen) {
    // The section is chosen before the view is made, so this covers the screen picked at
    // construction and not a later switch.
    model().setSection(AppSection::battery);
    SectionView section(model());
    EXPECT_NE(qobject_cast<BatteryView*>(section.screen()), nullptr);
}

TEST_F(BatteryViews, TheDoneNoticeShowsTheLastActionAndDismissingClearsIt) {
    withBattery();
    // Told before the view exists, so the view has to find the outcome when it is built, not
    // through a change signal.
    model().outcomes().tell(ActionArea::battery, "Charge limit set to 80%.");
    auto& view = show(std::make_unique<BatteryView>(model()));
    auto* notice = child<design::NoticeView>(view, "lastActionNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->titleLabel()->text(), "Done");
    EXPECT_EQ(notice->messageLabel()->text(), "Charge limit set to 80%.");
    QTest::mouseClick(notice->dismissButton(), Qt::LeftButton);
    settle();
    // Dismissing must clear the entry in the model as well as take the notice out of the widget
    // tree. If the entry stayed, a newly built page would show the notice again.
    EXPECT_FALSE(model().outcomes().lastActions().of(ActionArea::battery));
    EXPECT_EQ(child<design::NoticeView>(view, "lastActionNotice"), nullptr);
}

TEST_F(BatteryViews, PickingAPeriodReloadsOnlyWhenItChanges) {
    withBattery();
    auto& view = show(std::make_unique<BatteryView>(model()));
    // The count starts at 1 for the load made when the page appears, with the day range selected.
    // Week raises it to 2, day to 3, and the second click on day leaves it at 3 because the range
    // is unchanged.
    EXPECT_EQ(view.loads(), 1);
    auto* history = child<design::Card>(view, "chargeHistoryCard");
    EXPECT_EQ(history->titleLabel()->text(), "Charge, last day");
    QTest::mouseClick(view.rangeButton(design::HistoryRange::week), Qt::LeftButton);
    QTest::mouseClick(view.rangeButton(design::HistoryRange::day), Qt::LeftButton);
    QTest::mouseClick(view.rangeButton(design::HistoryRange::day), Qt::LeftButton);
    settle();
    EXPECT_EQ(view.loads(), 3);
    EXPECT_EQ(view.range(), design::HistoryRange::day);
    QTest::mouseClick(view.rangeButton(design::HistoryRange::month), Qt::LeftButton);
    // Read without settle(), so the title has to change within the click itself, on the same card
    // object that was looked up before the clicks.
    EXPECT_EQ(history->titleLabel()->text(), "Charge, last month");
}

TEST_F(BatteryViews, TheChartsShowTheStoredHistory) {
    withBattery();
    // Taken once from the model's clock, so the samples and the rollup share one reference time.
    const Date now = model().clock().now();
    // Runs from the oldest sample to the newest: hour 20 stores 100 - 60 = 40% and hour 1 stores
    // 97%, so the charge rises by 3 points an hour.
    for (int hour = 20; hour >= 1; --hour) {
        model().timeSeries()->record(
            {{"battery.percent", 100.0 - 3 * hour, "%"}, {"battery.power", -6.5, "W"}},
            now.addingSeconds(-3600.0 * hour));
    }
    // A day is read by the hour, as the engine rolls it up.
    model().timeSeries()->rollup(now);
    auto& view = show(std::make_unique<BatteryView>(model()));
    // The history is read in the background. Waiting first and settling second lets the finished
    // result reach the charts before they are examined.
    testing::finishBackgroundWork();
    settle();

    ASSERT_NE(view.chargeChart(), nullptr);
    ASSERT_EQ(view.chargeChart()->series().size(), 1U);
    EXPECT_FALSE(view.chargeChart()->series()[0].points.empty());
    EXPECT_FALSE(view.chargeChart()->isEmpty());
    ASSERT_NE(view.powerChart(), nullptr);
    ASSERT_EQ(view.powerChart()->series().size(), 1U);
    EXPECT_FALSE(view.powerChart()->series()[0].points.empty());
}

TEST_F(BatteryViews, EnergyUsersLinkToActivity) {
    withBattery();
    auto& view = show(std::make_unique<BatteryView>(model()));
    EXPECT_EQ(child<QLabel>(view, "energyEmpty")->text(),
              "No app is drawing much power right now.");
    QTest::mouseClick(child<QAbstractButton>(view, "allInActivity"), Qt::LeftButton);
    EXPECT_EQ(model().section(), AppSection::activity);
    // The request is optional, so its presence is asserted before the tab is read from it.
    ASSERT_TRUE(model().tabRequest());
    EXPECT_EQ(model().tabRequest()->tab, 0);
}

// No charge state is injected here. The card then takes the same presentation as unsupported
// hardware, and the message text is what tells the two apart.
TEST_F(BatteryViews, BeforeTheFirstChargeRefreshTheCardSaysItIsChecking) {
    auto& card = show(std::make_unique<ChargeControlCard>(model()));
    EXPECT_EQ(card.presentation(), ChargePresentation::unsupported);
    EXPECT_EQ(card.badge()->text(), "not available");
    auto* notice = child<design::NoticeView>(card, "unsupportedNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->messageLabel()->text(), "Checking…");
    EXPECT_NE(child<QWidget>(card, "advice"), nullptr);
}

TEST_F(BatteryViews, WhileStartingOnlyTheStartingRowShows) {
    // The state already says running at 80%, so this proves that the starting flag wins over it:
    // no slider and no remove button. Clearing the flag is then enough to bring the running view
    // back, without injecting the state again.
    inject(model().charge()).setChargeState(runningAt(80));
    inject(model().charge()).setChargeStarting(true);
    auto& card = show(std::make_unique<ChargeControlCard>(model()));
    EXPECT_EQ(card.badge()->text(), "starting…");
    EXPECT_NE(child<QWidget>(card, "startingRow"), nullptr);
    EXPECT_EQ(card.slider(), nullptr);
    EXPECT_EQ(child<QWidget>(card, "removeButton"), nullptr);

    inject(model().charge()).setChargeStarting(false);
    settle();
    EXPECT_EQ(card.presentation(), ChargePresentation::running);
    EXPECT_EQ(card.badge()->text(), "limit 80%");
}

// With the service reporting 0 there is no limit to show, so the card proposes the ceiling of 80%
// instead. Apply is enabled because 80 differs from what is in force.
TEST_F(BatteryViews, WithoutALimitTheCeilingSetsTheSliderAndApplyFollowsIt) {
    inject(model().charge()).setChargeConfig(ChargeConfig());
    inject(model().charge()).setChargeState(runningAt(0));
    auto& card = show(std::make_unique<ChargeControlCard>(model()));
    EXPECT_EQ(card.limit(), 80);
    EXPECT_EQ(child<QLabel>(card, "limitValue")->text(), "80%");
    EXPECT_TRUE(card.applyButton()->isEnabled());
    EXPECT_FALSE(child<QWidget>(card, "travel12Button")->isEnabled());
    EXPECT_FALSE(child<QWidget>(card, "travel24Button")->isEnabled());
    EXPECT_EQ(card.slider()->minimum(), 0);
    EXPECT_EQ(card.slider()->maximum(), 10);

    // The top position means 100%, which is no limit. The service already runs without one, so
    // there is nothing to apply, and there is no limit to drain down to either.
    card.slider()->setValue(card.slider()->maximum());
    EXPECT_EQ(card.limit(), 100);
    EXPECT_EQ(child<QLabel>(card, "limitValue")->text(), "100% (no limit)");
    EXPECT_FALSE(card.applyButton()->isEnabled());
    EXPECT_FALSE(card.dischargeBox()->isEnabled());
}

TEST_F(BatteryViews, ACeilingBelowTheSystemLimitsShowsTheLowestOne) {
    auto settings = model().settings();
    // Set before the card is made, because the card's first proposal comes from this value. The
    // ceiling of 60 lies below the lowest offered limit, so the card rises to 80.
    settings.chargeCeilingPercent = 60;
    model().setSettings(settings);
    ChargeDaemonStatus status;
    status.state = "off";
    inject(model().charge())
        .setChargeState({ChargeControlState::Running{
            status, {ChargeHardwareVerification::BuiltInLimit{{80, 85, 90, 95}}}}});
    auto& card = show(std::make_unique<ChargeControlCard>(model()));
    EXPECT_EQ(card.limit(), 80);
    // The slider counts positions, not percent. The four built-in limits would fill positions 0 to
    // 3, so a maximum of 4 leaves one position beyond them.
    EXPECT_EQ(card.slider()->maximum(), 4);
}

TEST_F(BatteryViews, RunningFromTheBatteryAsksFirstAndWaitsForApply) {
    // Configuration and service agree on 80% without discharging, so Apply starts disabled and any
    // later change to it comes from the checkbox.
    inject(model().charge()).setChargeConfig(ChargeConfig(80, false, std::nullopt));
    inject(model().charge()).setChargeState(runningAt(80));
    auto& card = show(std::make_unique<ChargeControlCard>(model()));
    EXPECT_FALSE(card.applyButton()->isEnabled());

    card.dischargeBox()->click();
    auto* confirmation = card.openDialog();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(qobject_cast<QMessageBox*>(confirmation)->text(),
              "Above the limit the service disconnects the adapter electrically so the battery "
              "drains to the limit, then reconnects it. The adapter is always reconnected before "
              "sleep. Press Apply afterwards.");
    // The click alone must not tick the box. It stays clear until the question is answered with
    // Enable.
    EXPECT_FALSE(card.dischargeBox()->isChecked());
    dialogButton(confirmation, "Cancel")->click();
    settle();
    EXPECT_FALSE(card.discharge());
    EXPECT_FALSE(card.dischargeBox()->isChecked());

    card.dischargeBox()->click();
    dialogButton(card.openDialog(), "Enable")->click();
    settle();
    EXPECT_TRUE(card.discharge());
    EXPECT_TRUE(card.dischargeBox()->isChecked());
    // Enabling changes the card's pending choice and not the stored configuration. That difference
    // is what enables Apply.
    EXPECT_FALSE(model().charge().chargeConfig().dischargeToLimit);
    EXPECT_TRUE(card.applyButton()->isEnabled());

    // Turning the option off again takes effect at once, without a question.
    card.dischargeBox()->click();
    EXPECT_FALSE(card.discharge());
    EXPECT_EQ(card.openDialog(), nullptr);
}

TEST_F(BatteryViews, ApplyWritesTheLimitAndTheBadgeShowsItUntilTheServiceReports) {
    // Apply writes the configuration to disk, so its directory has to exist beforehand.
    std::filesystem::create_directories(fixture.chargePaths().configDirectory);
    inject(model().charge()).setChargeConfig(ChargeConfig(80, false, std::nullopt));
    inject(model().charge()).setChargeState(runningAt(80));
    auto& card = show(std::make_unique<ChargeControlCard>(model()));
    // Moves by two positions, which are 5 points apart here: 80 becomes 90.
    card.slider()->setValue(card.slider()->value() + 2);
    EXPECT_EQ(card.limit(), 90);
    QTest::mouseClick(card.applyButton(), Qt::LeftButton);
    settle();
    // A failed write is reported through the outcome log, so its last message is printed to
    // explain a mismatch.
    EXPECT_EQ(model().charge().chargeConfig().limit, 90)
        << model().outcomes().lastActionMessage().value_or("");
    // The injected service state still reports 80 while the configuration holds 90, and the badge
    // shows the new value as pending for as long as they differ.
    EXPECT_EQ(card.badge()->text(), "applying 90%…");
    // The configuration re-read moves the slider to what was applied.
    EXPECT_EQ(card.limit(), 90);
}

TEST_F(BatteryViews, RemovalAsksAndThenRemovesWhileTheCardIsDisabled) {
    inject(model().charge()).setChargeState(runningAt(80));
    auto& card = show(std::make_unique<ChargeControlCard>(model()));
    QTest::mouseClick(child<QAbstractButton>(card, "removeButton"), Qt::LeftButton);
    auto* confirmation = qobject_cast<QMessageBox*>(card.openDialog());
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->windowTitle(), "Remove the charge service?");
    dialogButton(confirmation, "Remove and charge normally")->click();
    // Checked before settle(), so the busy flag must be set during the click. The card becomes
    // disabled after the events have been processed.
    EXPECT_TRUE(model().charge().chargeBusy());
    settle();
    EXPECT_FALSE(card.isEnabled());
    // The removal commands run in the background, so the recorded calls are examined after that
    // work has ended.
    testing::finishBackgroundWork();
    EXPECT_FALSE(fixture.runner->calls.empty());
}

TEST_F(BatteryViews, AConflictOffersRemovalOnlyWithTheOwnServiceInstalled) {
    // The flag in the conflict tells whether the own service is installed next to the other
    // limiter. With false there is nothing of its own to remove, so the button is not built.
    inject(model().charge()).setChargeState({ChargeControlState::Conflict{"TLP", false}});
    auto& card = show(std::make_unique<ChargeControlCard>(model()));
    EXPECT_EQ(card.badge()->text(), "external limiter");
    EXPECT_EQ(child<QWidget>(card, "removeButton"), nullptr);
    inject(model().charge()).setChargeState({ChargeControlState::Conflict{"TLP", true}});
    settle();
    ASSERT_NE(child<QWidget>(card, "removeButton"), nullptr);
    QTest::mouseClick(child<QAbstractButton>(card, "removeButton"), Qt::LeftButton);
    EXPECT_EQ(card.openDialog()->windowTitle(), "Remove the charge service?");
}

TEST_F(BatteryViews, AnUnverifiedModelNeedsTheOptInWhichTheSheetHandsOn) {
    inject(model().charge())
        .setChargeState({ChargeControlState::NotInstalled{
            {ChargeHardwareVerification::KeysPresentUnverified{}}}});
    auto& card = show(std::make_unique<ChargeControlCard>(model()));
    EXPECT_FALSE(child<QWidget>(card, "setUpButton")->isEnabled());
    child<QCheckBox>(card, "allowUnverifiedBox")->click();
    settle();
    // Looked up after settling, so the test does not rely on the earlier button surviving the
    // card's update.
    auto* setUp = child<QAbstractButton>(card, "setUpButton");
    ASSERT_TRUE(setUp->isEnabled());
    QTest::mouseClick(setUp, Qt::LeftButton);
    auto* sheet = qobject_cast<ChargeInstallSheet*>(card.openDialog());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->allowUnverified());
    EXPECT_EQ(sheet->startLimitLabel()->text(),
              "After installation the limit is set to 80%. Every change is listed under "
              "Quarantine › All changes.");
}

TEST_F(BatteryViews, TheSheetClosesOnEscapeWithoutInstalling) {
    inject(model().charge())
        .setChargeState({ChargeControlState::InstalledNotRunning{verifiedModel()}});
    auto& card = show(std::make_unique<ChargeControlCard>(model()));
    QTest::mouseClick(child<QAbstractButton>(card, "reinstallButton"), Qt::LeftButton);
    // A guarded pointer, because closing may delete the sheet. It then turns null, and the check
    // below accepts either a deleted or a hidden sheet.
    QPointer<QWidget> sheet = card.openDialog();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(qobject_cast<ChargeInstallSheet*>(sheet)->allowUnverified());
    QTest::keyClick(sheet, Qt::Key_Escape);
    settle();
    EXPECT_TRUE(!sheet || !sheet->isVisible());
    EXPECT_FALSE(model().charge().chargeBusy());
    // Escape must leave no trace: no busy flag and no command handed to the runner.
    EXPECT_TRUE(fixture.runner->calls.empty());
}

TEST_F(BatteryViews, ContinuingStartsTheInstallationAndClosesAtOnce) {
    inject(model().charge()).setChargeState({ChargeControlState::NotInstalled{verifiedModel()}});
    auto& card = show(std::make_unique<ChargeControlCard>(model()));
    QTest::mouseClick(child<QAbstractButton>(card, "setUpButton"), Qt::LeftButton);
    QPointer<ChargeInstallSheet> sheet = qobject_cast<ChargeInstallSheet*>(card.openDialog());
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->proceedButton(), Qt::LeftButton);
    // The installation has to be under way as soon as the click returns. The sheet closes after
    // settling alone, without waiting for the installation to end, and the teardown finishes what
    // is still running.
    EXPECT_TRUE(model().charge().chargeBusy());
    settle();
    EXPECT_TRUE(!sheet || !sheet->isVisible());
}

} // namespace
} // namespace orvane
