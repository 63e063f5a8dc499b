#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupTools.hpp"
#include "OrvaneApp/Model/Cleanup/RemovalText.hpp"
#include "OrvaneApp/Model/Shell/ActionGateInjection.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "Platform/SystemCalls.hpp"
#include "StorageModelSupport.hpp"

#include <algorithm>
#include <deque>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace orvane::testing {
namespace {

constexpr auto brew = NativeCommandID::brewCleanup;

// Developer-tool runs through the real runner and real child processes: a stand-in "brew" in
// a tool folder of the test's own adds one line per call to a file, each argument followed by
// "|", and exits 1.
class DevToolCleanups : public StorageModelTest {
protected:
    void SetUp() override {
        openedModel();
        std::filesystem::create_directories(tools());
    }
    std::filesystem::path tools() const { return fixture.folder.path() / "tools"; }
    std::filesystem::path argumentsFile() const { return fixture.folder.path() / "brew-args"; }

    void installBrew() const {
        const auto script = tools() / "brew";
        std::ofstream(script) << "#!/bin/sh\nprintf '%s|' \"$@\" >> '" << argumentsFile().string()
                              << "'\necho >> '" << argumentsFile().string()
                              << "'\necho 'Removing: old.tar.gz'\nexit 1\n";
        ::chmod(script.c_str(), 0755);
    }
    // The runner over the tool folder; free space reads `freeSpace` in turn, and confirmations
    // are judged `clockOffset` seconds after the model's time.
    void useRunner(std::deque<std::int64_t> freeSpace = {1'000'000, 3'000'000},
                   double clockOffset = 0) {
        auto calls = platform::SystemCalls::real();
        auto figures = std::make_shared<std::deque<std::int64_t>>(std::move(freeSpace));
        calls.statvfs = [figures](const char*, struct statvfs* out) {
            *out = {};
            out->f_frsize = 1;
            out->f_bavail = static_cast<fsblkcnt_t>(figures->front());
            if (figures->size() > 1) {
                figures->pop_front();
            }
            return 0;
        };
        NativeCommandRunner::Surroundings surroundings{
            ToolRunner({tools().string()}), DeveloperTools{}, SafeFS(calls),
            [this, clockOffset] { return fixture.clock.now().addingSeconds(clockOffset); }};
        auto runner = std::make_shared<NativeCommandRunner>(model().audit(), home().string(),
                                                            std::nullopt, std::move(surroundings));
        model().mutateStorage([&runner](StorageServices& state) { state.native = runner; });
    }
    std::string title() const { return NativeCommand::of(brew).title; }
    // The calls of the stand-in, one line each.
    std::vector<std::string> calls() const {
        std::ifstream written(argumentsFile());
        std::vector<std::string> lines;
        for (std::string line; std::getline(written, line);) {
            lines.push_back(line);
        }
        return lines;
    }
    // The line of the real clean-up's call.
    static std::string cleanupCall() {
        std::string line;
        for (const auto& argument : NativeCommand::of(brew).arguments) {
            line += argument + "|";
        }
        return line;
    }
};

TEST_F(DevToolCleanups, AConfirmedRunGetsExactlyItsArgumentsAndReportsItsOutcome) {
    installBrew();
    useRunner();
    model().cleanupTools().runNativeCommand(brew);
    EXPECT_TRUE(model().actionGate().working());
    EXPECT_EQ(model().cleanupTools().runningNative(), brew);
    EXPECT_EQ(model().actionGate().activity(), "Running " + title());
    finish();

    // A fixed argument vector, no shell in between: every argument arrives as it is. (The
    // estimates measured again after the run call the tool's dry run.)
    ASSERT_FALSE(calls().empty());
    EXPECT_EQ(calls().front(), cleanupCall());

    RecoveredSpace gain;
    gain.measuredGain = 2'000'000;
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::cleanup),
              RemovalText::toolRun(title(), 1, gain));
    EXPECT_EQ(model().outcomes().detailsOf(ActionArea::cleanup),
              std::vector<std::string>{"Removing: old.tar.gz\n"});
    EXPECT_FALSE(model().cleanupTools().runningNative());
    EXPECT_FALSE(model().actionGate().working());
    EXPECT_TRUE(model().cleanupTools().toolReclaim().contains(brew))
        << "measured again after the run";
    EXPECT_FALSE(model().audit()->entries(-1, std::string("native-command")).empty());
}

// A confirmation is judged by the time of the click: one the runner sees more than five
// minutes later is refused, and the refusal is shown as the runner words it.
TEST_F(DevToolCleanups, AnExpiredConfirmationIsRefusedByTheRunner) {
    installBrew();
    useRunner({1'000'000}, UserAuthorization::maximumAge + 1);
    model().cleanupTools().runNativeCommand(brew);
    finish();
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::cleanup),
              "Could not run the command: Refused: This command was not confirmed (or the "
              "confirmation expired).");
    EXPECT_TRUE(model().outcomes().detailsOf(ActionArea::cleanup).empty());
    const auto made = calls();
    EXPECT_EQ(std::count(made.begin(), made.end(), cleanupCall()), 0);
    EXPECT_FALSE(model().actionGate().working());
}

TEST_F(DevToolCleanups, ACommandConfirmedWhileAnotherActionRunsIsRefusedAloud) {
    installBrew();
    useRunner();
    inject(model().actionGate()).setWorking(true);
    model().cleanupTools().runNativeCommand(brew);
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::cleanup), RemovalText::hasToWait(title()));
    EXPECT_FALSE(model().cleanupTools().runningNative());
    finish();
    EXPECT_TRUE(calls().empty());
}

TEST_F(DevToolCleanups, WithNoToolInstalledAMeasurementEndsEmpty) {
    useRunner();
    model().cleanupTools().measureToolCleanups(false);
    EXPECT_TRUE(model().cleanupTools().toolReclaimLoading());
    finish();
    EXPECT_FALSE(model().cleanupTools().toolReclaimLoading());
    EXPECT_TRUE(model().cleanupTools().toolReclaim().empty());
}

TEST_F(DevToolCleanups, EstimatesStayUntilAForcedMeasurementWhichWaitsForTheRunningOne) {
    installBrew();
    useRunner();
    model().cleanupTools().measureToolCleanups(false);
    finish();
    ASSERT_EQ(model().cleanupTools().toolReclaim().size(), 1u);
    model().cleanupTools().measureToolCleanups(false);
    EXPECT_FALSE(model().cleanupTools().toolReclaimLoading()) << "estimates exist: nothing to do";

    model().setStorageWorkPool(&held.pool);
    model().cleanupTools().measureToolCleanups(true);
    EXPECT_TRUE(model().cleanupTools().toolReclaimLoading());
    model().cleanupTools().measureToolCleanups(true);
    fixture.clock.advance(CleanupTools::measurementRetry.count());
    EXPECT_TRUE(model().cleanupTools().toolReclaimLoading()) << "still the first measurement";
    held.release();
    finish();
    EXPECT_FALSE(model().cleanupTools().toolReclaimLoading());
    model().setStorageWorkPool(QThreadPool::globalInstance());
    fixture.clock.advance(CleanupTools::measurementRetry.count());
    EXPECT_TRUE(model().cleanupTools().toolReclaimLoading())
        << "the forced request runs at the next check";
    finish();
    EXPECT_FALSE(model().cleanupTools().toolReclaimLoading());
}

// The estimate of a tool's cache follows the cache into the quarantine: once the folder has
// been moved there, the card no longer offers to free what is already gone.
TEST_F(DevToolCleanups, AnEstimateIsMadeAgainAfterItsFolderMovedToTheQuarantine) {
    const auto npm = tools() / "npm";
    std::ofstream(npm) << "#!/bin/sh\nexit 1\n";
    ::chmod(npm.c_str(), 0755);
    writeFile(".npm/_cacache/content/a", 2 * mebibyte);
    writeFile(".npm/_cacache/content/b", mebibyte);
    useRunner();
    model().cleanupTools().measureToolCleanups(false);
    finish();
    const auto estimate = [this] {
        const auto found =
            model().cleanupTools().toolReclaim().find(NativeCommandID::npmCacheClean);
        return found == model().cleanupTools().toolReclaim().end() ? std::nullopt : found->second;
    };
    ASSERT_TRUE(estimate());
    EXPECT_GE(estimate()->bytes, static_cast<std::int64_t>(3 * mebibyte));

    model().removals().removePaths({inHome(".npm/_cacache")}, "npm's cache");
    finish();
    ASSERT_FALSE(std::filesystem::exists(inHome(".npm/_cacache")));
    ASSERT_TRUE(estimate());
    EXPECT_EQ(estimate()->bytes, 0);
}

} // namespace
} // namespace orvane::testing
