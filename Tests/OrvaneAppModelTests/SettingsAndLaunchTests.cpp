/*
 * Follows settings from the model to their store and to the metrics engine, and covers what the
 * model decides when it starts. setSettings() only assigns; settingsChanged() then sanitises,
 * notifies, saves and hands a configuration to the engine. That hand-off runs apart from the
 * caller, so a test waits for it before it reads the engine. The remaining tests cover the process
 * policies that end with a setting, the section and onboarding choices taken from the environment,
 * and values fixed at construction or first use.
 */
#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/Policies/PolicyModel.hpp"
#include "OrvaneMetrics/Policies/PerformanceProfile.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/SleeperProcess.hpp"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <unistd.h>

namespace orvane {
namespace {

using testing::AppModelFixture;
using testing::Sleeper;

TEST(SettingsChanged, StoresTheSanitisedSettingsBeforeSavingThem) {
    AppModelFixture fixture;
    auto& model = fixture.model();
    AppSettings wild = model.settings();
    wild.foregroundSampleSeconds = -4;
    wild.quarantineRetentionDays = -1;
    // Makes sure that sanitising really changes these values; otherwise the comparisons below
    // would pass without proving anything.
    ASSERT_NE(wild.sanitized(), wild);
    model.setSettings(wild);
    EXPECT_EQ(model.settingsStore()->load(), AppSettings()) << "assigning alone saves nothing";

    // Empty until the signal arrives, so a missing notification can be told from one that saw the
    // defaults. Each signal overwrites it, so the defaults found at the end also mean that no
    // notification came after the save.
    std::optional<AppSettings> storedWhenNotified;
    QObject::connect(&model, &AppModel::settingsDidChange,
                     [&] { storedWhenNotified = model.settingsStore()->load(); });
    model.settingsChanged();
    EXPECT_EQ(model.settings(), wild.sanitized());
    ASSERT_TRUE(storedWhenNotified) << "sanitising notifies";
    EXPECT_EQ(*storedWhenNotified, AppSettings()) << "the screens see the corrected values first";
    EXPECT_EQ(model.settingsStore()->load(), wild.sanitized());
}

TEST(SettingsChanged, AFailedSaveKeepsTheSettingsInEffect) {
    AppModelFixture fixture;
    auto& model = fixture.model();
    AppSettings changed = model.settings();
    changed.foregroundSampleSeconds = 4;
    model.setSettings(changed);
    // Without its table the store cannot save, yet the model must keep the new values and still
    // pass them to the engine.
    model.db()->execute("DROP TABLE kv");
    model.settingsChanged();
    EXPECT_EQ(model.settings(), changed);
    model.waitForEngineHandOff();
    EXPECT_EQ(model.engine()->configuration().foregroundInterval, 4);
}

TEST(SettingsChanged, TheEngineGetsTheLatestConfiguration) {
    AppModelFixture fixture;
    auto& model = fixture.model();
    // The changes follow each other without waiting. The last value, 5, is neither the largest nor
    // the smallest, so only "latest wins" explains finding it in the engine.
    for (const double seconds : {3.0, 7.0, 5.0}) {
        AppSettings changed = model.settings();
        changed.foregroundSampleSeconds = seconds;
        model.setSettings(changed);
        model.settingsChanged();
    }
    model.waitForEngineHandOff();
    const auto expected = MetricsEngineConfiguration(
        model.settings(), PerformanceProfile::builtIn(model.settings().activeProfile));
    // The engine holds intervals that have been through withUsableIntervals(), so the expected
    // configuration has to go through it too.
    EXPECT_EQ(model.engine()->configuration(), expected.withUsableIntervals());
    EXPECT_EQ(model.engine()->configuration().foregroundInterval, 5);
}

TEST(PerProcessNetwork, OnlyTheText1TurnsItOn) {
    AppModelFixture fixture;
    auto& model = fixture.model();
    // The text is compared exactly: a space in front or the word "true" leaves it off, just as an
    // empty text or a missing row does.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"1", true},   {"0", false}, {"true", false},
        {" 1", false}, {"", false},  {std::nullopt, false},
    };
    for (const auto& [stored, on] : cases) {
        model.settingsStore()->set(AppModel::perProcessNetworkKey, stored);
        EXPECT_EQ(model.perProcessNetworkEnabled(), on) << stored.value_or("(no row)");
        // The value was written straight to the store, past settingsChanged(), so the
        // configuration has to be pushed by hand.
        model.applyEngineConfiguration();
        model.waitForEngineHandOff();
        EXPECT_EQ(model.engine()->configuration().perProcessNetwork, on)
            << stored.value_or("(no row)");
    }
}

TEST(SettingsChanged, TurningThrottlingOffEndsThrottlesOnly) {
    AppModelFixture fixture;
    auto& model = fixture.model();
    AppSettings on = model.settings();
    on.experimentalThrottlingEnabled = true;
    model.setSettings(on);
    model.settingsChanged();

    const auto program = fixture.folder.path() / "bin" / "sleeper";
    std::filesystem::create_directories(program.parent_path());
    // The sleepers run a private copy, so their program lies in the fixture's folder and not in
    // /bin. The parent folder must exist before the copy.
    std::filesystem::copy_file("/bin/sleep", program);
    Sleeper throttled(program), backgrounded(program);
    const ProtectionContext context{::getuid(), ::getpid(), std::nullopt, {}, {}, std::nullopt};
    // A grant is scoped to one kind of policy and one process, so each call below needs its own.
    auto grant = [](PolicyKind kind, const ProcessSample& sample) {
        return UserAuthorization(ProcessPolicyEngine::scope(kind, sample.identity), false,
                                 Date::now());
    };
    auto& engine = *model.policyEngine();
    engine.startThrottle(throttled.sample(), 0.5, grant(PolicyKind::throttle, throttled.sample()),
                         context);
    engine.applyBackground(backgrounded.sample(),
                           grant(PolicyKind::background, backgrounded.sample()), context);
    ASSERT_EQ(engine.activePolicies().size(), 2u);

    AppSettings off = model.settings();
    off.experimentalThrottlingEnabled = false;
    model.setSettings(off);
    model.settingsChanged();
    const auto remaining = engine.activePolicies();
    ASSERT_EQ(remaining.size(), 1u);
    EXPECT_EQ(remaining.front().kind, PolicyKind::background);
    // The list shown by the model must follow the engine's, without the ended throttle.
    EXPECT_EQ(model.policies().activePolicies(), remaining);
    // Shuts the engine down while both sleepers still exist: they were declared after the fixture,
    // so they are destroyed before the model.
    model.policyEngine()->shutdown();
}

TEST(LaunchArguments, SectionAndOnboardingFromTheEnvironment) {
    struct Case {
        std::map<std::string, std::string> environment;
        AppSection section;
        bool suppressed;
    };
    // "thermals" and "storage" lead to sections of another name. Matching is exact, so "Battery"
    // and unknown words fall back to home, and only "1" without spaces suppresses onboarding.
    const Case cases[] = {
        {{}, AppSection::home, false},
        {{{"KESTRIN_SECTION", "battery"}}, AppSection::battery, false},
        {{{"KESTRIN_SECTION", "thermals"}}, AppSection::health, false},
        {{{"KESTRIN_SECTION", "Battery"}}, AppSection::home, false},
        {{{"KESTRIN_SECTION", "nowhere"}}, AppSection::home, false},
        {{{"KESTRIN_SKIP_ONBOARDING", "1"}}, AppSection::home, true},
        {{{"KESTRIN_SKIP_ONBOARDING", "true"}}, AppSection::home, false},
        {{{"KESTRIN_SKIP_ONBOARDING", " 1"}}, AppSection::home, false},
        {{{"KESTRIN_SKIP_ONBOARDING", "1 "}}, AppSection::home, false},
        {{{"KESTRIN_SECTION", "storage"}, {"KESTRIN_SKIP_ONBOARDING", "1"}},
         AppSection::disk,
         true},
    };
    for (const Case& c : cases) {
        AppModelFixture fixture;
        auto& model = fixture.model();
        model.applyLaunchArguments(c.environment);
        EXPECT_EQ(model.section(), c.section);
        EXPECT_EQ(model.onboardingSuppressed(), c.suppressed);
        EXPECT_EQ(model.showOnboarding(), !c.suppressed);
        // Forcing wins over suppression, so onboarding shows in every case after this.
        model.setOnboardingForced(true);
        EXPECT_TRUE(model.showOnboarding());
    }
}

TEST(LaunchArguments, ReadsTheProcessEnvironment) {
    AppModelFixture fixture;
    auto& model = fixture.model();
    ::setenv("KESTRIN_SECTION", "changes", 1);
    model.applyLaunchArguments();
    ::unsetenv("KESTRIN_SECTION");
    // The variable belongs to the whole process, so it is cleared before this check and cannot
    // leak into later tests.
    EXPECT_EQ(model.section(), AppSection::quarantine);
}

TEST(AppModel, RemovalPolicyIsMadeOnceFromTheFirstRead) {
    AppModelFixture fixture;
    auto& model = fixture.model();
    const SafetyPolicy& first = model.removalPolicy();
    // Compares addresses, so an equal policy built a second time would fail.
    EXPECT_EQ(&first, &model.removalPolicy());
    EXPECT_EQ(first.home(), (fixture.folder.path() / "home").string());
}

TEST(AppModel, SettingsLoadAtConstructionAndHelpersLieBesideTheProgram) {
    AppModelFixture fixture;
    AppSettings saved;
    saved.onboardingCompleted = true;
    // Has to come before the first fixture.model(), because the settings are read when the model
    // is constructed.
    fixture.services().settingsStore->save(saved);
    auto& model = fixture.model();
    EXPECT_EQ(model.settings(), saved);
    EXPECT_FALSE(model.showOnboarding());
    EXPECT_EQ(AppModel::helperURL("kestrin-charged"),
              std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) /
                  "kestrin-charged");
    EXPECT_EQ(model.assistant().cloudUsage(), model.assistant().cloudUsage());
}

} // namespace
} // namespace orvane
