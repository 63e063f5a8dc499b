/*
 * Drives the policy panel with simulated clicks against a real model and policy engine, with
 * sleeper processes as targets for the policies. The fixture tests inject snapshots by hand, act
 * on the panel, let background work settle and then compare the widgets with the model's state.
 * The last test instead runs a simulated machine, so that its snapshots come through the model's
 * own sampling, and checks what reaches three open views and on which threads it was gathered.
 * Widgets are found by object name, so those names are part of what is tested.
 */
#include "OrvaneApp/Design/Card.hpp"
#include "OrvaneApp/Design/NoticeView.hpp"
#include "OrvaneApp/Design/StyledButton.hpp"
#include "OrvaneApp/Design/TokenLabel.hpp"
#include "OrvaneApp/Model/Live/LiveStateInjection.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Views/Activity/CPULimitsCard.hpp"
#include "OrvaneApp/Views/Activity/PolicyPanel.hpp"
#include "OrvaneApp/Views/Activity/PolicyPanelText.hpp"
#include "OrvaneApp/Views/Activity/ProcessDetailSheet.hpp"
#include "OrvaneApp/Views/Activity/ProcessList.hpp"
#include "OrvaneApp/Views/SegmentedPicker.hpp"
#include "OrvaneMetrics/Policies/ProcessPolicyEngine.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/BackgroundWork.hpp"
#include "Support/SimulatedMachineModel.hpp"
#include "Support/SleeperProcess.hpp"

#include <QAbstractButton>
#include <QDialog>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace orvane {
namespace {

using testing::AppModelFixture;
using testing::SimulatedMachineModel;
using testing::Sleeper;

// The first pass handles pending events, which may start background work; the second delivers what
// that work queued for the GUI thread. Without it a test could read the widgets before they are
// updated.
void settle() {
    QCoreApplication::processEvents();
    testing::finishBackgroundWork();
    QCoreApplication::processEvents();
}

// A miss is recorded as a failure, but the null pointer is still returned and the test goes on, so
// a caller that must stop there asserts on the pointer itself.
template <typename T> T* named(QWidget& root, const char* name) {
    auto* found = root.findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QStringList labelTexts(QWidget& root) {
    QStringList texts;
    for (auto* label : root.findChildren<design::TokenLabel*>()) {
        texts << label->text();
    }
    return texts;
}

class PolicyPanelViews : public ::testing::Test {
protected:
    // Runs before the members are destroyed, so the engine shuts down while the sleeper and the
    // model still exist.
    void TearDown() override { model().policyEngine()->shutdown(); }

    AppModel& model() { return fixture.model(); }

    // Replaces the whole snapshot, so an empty list means that nothing is running any more. The
    // panel can already be open; it follows after settle().
    void setProcesses(std::vector<ProcessSample> processes, bool onBattery = false) {
        auto snapshot = SystemSnapshot::empty();
        snapshot.processes = std::move(processes);
        if (onBattery) {
            snapshot.battery.isPresent = true;
            snapshot.battery.state = ChargingState::discharging;
        }
        inject(model().live()).setSnapshot(snapshot);
    }

    // Builds a new panel over the current snapshot. The reference is valid until the next call,
    // which destroys the old panel.
    PolicyPanel& show() {
        panel = std::make_unique<PolicyPanel>(model());
        panel->resize(1000, 1400);
        panel->show();
        settle();
        return *panel;
    }

    // The order matters: the sleeper's program lies in the fixture's folder, so the fixture comes
    // first, and the panel comes last so that it is destroyed before the model it shows.
    AppModelFixture fixture;
    Sleeper sleeper{Sleeper::programIn(fixture.folder.path())};
    std::unique_ptr<PolicyPanel> panel;
};

TEST_F(PolicyPanelViews, CPULimitsAreAddedReplacedShownWithTheirUseAndRemoved) {
    auto editor = sleeper.sample();
    editor.name = "Safari";
    editor.appName = "Safari";
    editor.cpuPercent = 37.8;
    setProcesses({editor});
    auto& card = *show().limitsCard();
    EXPECT_TRUE(card.ruleRows().empty());
    EXPECT_FALSE(card.setButton()->isEnabled());
    EXPECT_EQ(card.percentStepper()->value(), 50);
    // One step is five points, from 50 to 55.
    card.percentStepper()->stepUp();
    EXPECT_EQ(card.percentStepper()->text(), "55 %");
    card.appField()->setText(QStringLiteral(" \t "));
    EXPECT_FALSE(card.setButton()->isEnabled()) << "blanks only";

    card.appField()->setText(QStringLiteral("  Safari "));
    ASSERT_TRUE(card.setButton()->isEnabled());
    QTest::mouseClick(card.setButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(card.appField()->text(), "");
    EXPECT_EQ(card.percentStepper()->value(), 55) << "the limit stays for the next rule";
    ASSERT_EQ(card.ruleRows().size(), 1u);
    // contains() on a string list compares whole entries, so this passes only if the blanks around
    // the typed name were trimmed.
    EXPECT_TRUE(labelTexts(*card.ruleRows()[0]).contains("Safari"));
    EXPECT_TRUE(labelTexts(*card.ruleRows()[0]).contains("at most 55 %"));
    // The measured 37.8 is cut to 37, not rounded to 38.
    EXPECT_EQ(card.useLabels()[0]->text(), "now 37 % in 1 process");

    // The same name in other letters replaces the rule.
    card.appField()->setText(QStringLiteral("SAFARI"));
    QTest::mouseClick(card.setButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(card.ruleRows().size(), 1u);
    // The comparison is case-sensitive, so the row must have taken the new spelling while the
    // number of rules stayed at one.
    EXPECT_TRUE(labelTexts(*card.ruleRows()[0]).contains("SAFARI"));

    // A rule belongs to a name and not to a process, so it stays in the list when nothing matches
    // it.
    setProcesses({});
    settle();
    EXPECT_EQ(card.useLabels()[0]->text(), "not running: applies when it starts");
    QTest::mouseClick(named<QAbstractButton>(*card.ruleRows()[0], "removeLimit"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(card.ruleRows().empty());
    EXPECT_TRUE(model().policies().cpuLimits().empty());
}

TEST_F(PolicyPanelViews, PoliciesInForceAreListedRemovedAndRevertedButNiceStays) {
    setProcesses({sleeper.sample()});
    auto& shown = show();
    auto* empty = named<design::NoticeView>(*shown.policiesCard(), "emptyNotice");
    EXPECT_EQ(empty->titleLabel()->text(), "Nothing is being limited");
    EXPECT_FALSE(shown.revertAllButton()->isEnabled());

    model().policies().applyPolicy(PolicyKind::background, sleeper.sample(), 0.5, false);
    settle();
    // On failure this prints the outcome the model logged, which tells why the policy was not
    // applied.
    ASSERT_EQ(model().policies().activePolicies().size(), 1u)
        << model().outcomes().lastActionMessage().value_or("");
    EXPECT_TRUE(shown.revertAllButton()->isEnabled());
    auto* line = named<design::TokenLabel>(*shown.policiesCard(), "policyLine");
    // Only the start is compared, because the time after it differs from run to run.
    EXPECT_TRUE(line->text().startsWith("PID " + QString::number(sleeper.pid()) +
                                        " · background priority · since "))
        << line->text().toStdString();
    QTest::mouseClick(named<QAbstractButton>(*shown.policiesCard(), "clearPolicy"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(model().policies().activePolicies().empty());
    // The engine keeps its own list, so removal has to reach it and not just the model's.
    EXPECT_TRUE(model().policyEngine()->activePolicies().empty());

    // A second process gives the nice policy a target of its own, apart from the background policy
    // on the first.
    Sleeper other{Sleeper::programIn(fixture.folder.path())};
    model().policies().applyPolicy(PolicyKind::background, sleeper.sample(), 0.5, false);
    // Raising a priority again after nice has lowered it normally needs privileges on Linux, which
    // is why this policy outlasts the revert below.
    model().policies().applyPolicy(PolicyKind::nice, other.sample(), 0.5, false);
    settle();
    ASSERT_EQ(model().policies().activePolicies().size(), 2u);
    EXPECT_TRUE(
        labelTexts(*shown.policiesCard()).contains("cannot be undone without admin rights"));
    QTest::mouseClick(shown.revertAllButton(), Qt::LeftButton);
    settle();
    ASSERT_EQ(model().policies().activePolicies().size(), 1u);
    EXPECT_EQ(model().policies().activePolicies().front().kind, PolicyKind::nice);
    EXPECT_EQ(model().outcomes().lastActionMessage(), "All process policies were reverted.");
    EXPECT_EQ(named<QAbstractButton>(*shown.policiesCard(), "clearPolicy")->text(), "Forget");
}

TEST_F(PolicyPanelViews, TheProfileIsChosenAndItsSuggestionsAreReviewed) {
    auto busy = sleeper.sample();
    busy.cpuPercent = 95;
    // High processor use while discharging is the state in which Battery Saver has something to
    // suggest; the same snapshot gives no suggestion under Balanced.
    setProcesses({busy}, true);
    auto& shown = show();
    EXPECT_EQ(shown.profileCard()->titleLabel()->text(), "Profile: Balanced");
    EXPECT_TRUE(shown.shownSuggestions().empty()) << "balanced suggests nothing";
    EXPECT_NE(shown.suggestionsCard()->findChild<design::NoticeView*>("emptyNotice"), nullptr);
    ASSERT_EQ(shown.profilePicker()->count(), 6u);
    EXPECT_EQ(shown.profilePicker()->segment(5)->text(), "Custom");

    // Segments count from zero, so this is the second of the six and Custom is the last.
    QTest::mouseClick(shown.profilePicker()->segment(1), Qt::LeftButton);
    settle();
    EXPECT_EQ(model().settings().activeProfile, PerformanceProfileID::batterySaver);
    // Loaded afresh from the store, so a change kept only in memory would fail here.
    EXPECT_EQ(model().settingsStore()->load().activeProfile, PerformanceProfileID::batterySaver)
        << "the choice is stored";
    EXPECT_EQ(shown.profileCard()->titleLabel()->text(), "Profile: Battery Saver");
    EXPECT_EQ(shown.profileSummary()->text().toStdString(),
              PerformanceProfile::builtIn(PerformanceProfileID::batterySaver).summary);
    ASSERT_EQ(shown.shownSuggestions().size(), 1u);
    auto* review = named<QAbstractButton>(*shown.suggestionsCard(), "review");
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->text(), "Review…");

    QTest::mouseClick(review, Qt::LeftButton);
    // The click returns while the dialog is open, so the dialog must not block in a nested event
    // loop; the test would otherwise hang at the click.
    auto* dialog = shown.suggestionDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(named<design::TokenLabel>(*dialog, "dialogTitle")->text(),
              "Run sleeper at background priority?");
    QTest::mouseClick(named<QAbstractButton>(*dialog, "cancelButton"), Qt::LeftButton);
    settle();
    EXPECT_EQ(shown.suggestionDialog(), nullptr);
    EXPECT_TRUE(model().policies().activePolicies().empty()) << "Cancel applies nothing";

    // Cancelling leaves the suggestion in place, so index 0 still names it and the second round
    // can accept it.
    shown.review(0);
    QTest::mouseClick(named<QAbstractButton>(*shown.suggestionDialog(), "lowerPriority"),
                      Qt::LeftButton);
    settle();
    ASSERT_EQ(model().policies().activePolicies().size(), 1u)
        << model().outcomes().lastActionMessage().value_or("");
    EXPECT_EQ(model().policies().activePolicies().front().kind, PolicyKind::background);
}

// The threads the protection facts were gathered on, one entry per gathering.
struct ProtectionReads {
    // Gathering happens on other threads than the one that reads the list at the end, so both
    // sides take the lock.
    std::mutex lock;
    std::vector<std::thread::id> threads;
};

// What the model's snapshot task gathers about the app in front reaches the open policy
// views with each snapshot; the GUI thread itself never gathers it (the reader here stands in
// for the X server and /proc, and notes the thread of each call).
TEST(PolicyViewsOverSnapshots, TheAppInFrontComesWithTheSnapshotAndIsGatheredOffTheGUIThread) {
    // Declared before the model, and so destroyed after it, because the protection callback keeps
    // references to this and to the pid below.
    ProtectionReads reads;
    // Written here and read on the gathering threads. It starts at zero because the sleeper needs
    // the model's folder, so its pid is known only after the callback is installed.
    std::atomic<pid_t> front{0};
    SimulatedMachineModel live({}, [&reads, &front](AppModelServices& services) {
        services.protection = [&reads, &front] {
            {
                const std::lock_guard guard(reads.lock);
                reads.threads.push_back(std::this_thread::get_id());
            }
            ProtectionContext context;
            context.currentUID = ::getuid();
            context.selfPID = ::getpid();
            context.frontmostPID = front.load();
            context.frontmostKnowable = true;
            return context;
        };
    });
    AppModel& model = *live.model;
    Sleeper inFront{Sleeper::programIn(live.fixture.folder.path())};
    front = inFront.pid();

    // All three views open before sampling starts, so what they show later can only have come with
    // a snapshot.
    PolicyPanel panel(model);
    panel.resize(1000, 1400);
    panel.show();
    ProcessList list(model);
    list.show();
    ProcessDetailSheet sheet(model, inFront.sample());
    sheet.show();
    settle();
    EXPECT_EQ(panel.limitsText()->text(), PolicyPanelText::limitsTextWithoutFront)
        << "before the first snapshot nothing is known of the app in front";
    EXPECT_EQ(sheet.protectionNotice(), nullptr);

    // Attached before the start so that no snapshot goes uncounted.
    QSignalSpy snapshots(&model.live(), &LiveModel::snapshotDidChange);
    live.start();
    live.run(6);
    settle();

    EXPECT_EQ(panel.limitsText()->text(), PolicyPanelText::limitsText);
    ASSERT_NE(sheet.protectionNotice(), nullptr);
    EXPECT_EQ(sheet.protectionNotice()->messageLabel()->text(),
              "This is the app you are using right now.");
    const std::lock_guard guard(reads.lock);
    // Equal counts also show that the open views cause no gathering of their own.
    EXPECT_EQ(reads.threads.size(), static_cast<std::size_t>(snapshots.count()))
        << "one gathering per snapshot";
    // Without a lower bound, no snapshots and no gatherings would match too, and the loop below
    // would check nothing.
    EXPECT_GE(reads.threads.size(), 4u);
    for (const auto thread : reads.threads) {
        EXPECT_NE(thread, std::this_thread::get_id()) << "gathered on the GUI thread";
    }
}

} // namespace
} // namespace orvane
