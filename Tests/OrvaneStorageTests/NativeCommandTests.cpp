/*
 * Checks how cleanup commands of installed tools are described, estimated, previewed and run. Pure
 * parsers are tested on sample output first; then a fixture builds runners with temporary folders,
 * a fixed clock, a real audit database and scripted free-space figures. Most runner tests replace
 * process launching with a table of answers that also logs the calls, and the last ones start
 * small shell scripts instead. A run passes through a fixed order: the confirmation is checked,
 * the start is audited, the tool is launched, and the end is audited. Estimates keep zero, meaning
 * nothing to free, apart from no value, meaning unknown.
 */
#include "OrvaneCore/Text/Joined.hpp"
#include "OrvaneStorage/NativeCleanup/NativeCommandOutput.hpp"
#include "OrvaneStorage/NativeCleanup/NativeCommandRunner.hpp"
#include "OrvaneStorage/StorageError.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "Support/TemporaryFolder.hpp"
#include "ToolTestSupport.hpp"

#include <cmath>
#include <deque>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace orvane {
namespace {

using testing::TemporaryFolder;
using testing::ToolFolder;
using Launch = NativeCommandRunner::Launch;

// The fixture's clock stays at this instant, so the age of a confirmation is exact and does not
// depend on how long a test takes.
constexpr double now = 1'800'000'000;

// Creates missing parent folders first, since opening a file for writing does not create them. The
// temporary stream closes at the end of its statement, so the bytes are on file before anything is
// measured.
void writeBytes(const std::string& path, std::size_t bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
}

// Builds the key under which answers are stored and calls are logged, for example
// "yarn|cache|clean". A scripted key must therefore match every argument, in order.
std::string commandKey(const std::string& executable, const std::vector<std::string>& arguments) {
    std::vector<std::string> words{executable};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return joined(words, "|");
}

// A launcher that answers from a table keyed by executable and arguments ("brew|cleanup|…");
// what the table lacks cannot be started.
class ScriptedLauncher {
public:
    void answer(const std::string& key, std::int32_t status, std::string output) {
        answers_[key] = Launch{status, std::move(output)};
    }
    const std::vector<std::string>& calls() const { return *calls_; }

    // The table is copied when the launcher is made, so answers must be added before the runner is
    // built. The call log is shared instead, which lets a test read from its own object what the
    // runner launched.
    NativeCommandRunner::Launcher launcher() const {
        return [answers = answers_, calls = calls_](
                   const std::string& executable,
                   const std::vector<std::string>& arguments) -> std::optional<Launch> {
            const std::string key = commandKey(executable, arguments);
            // Logged before the lookup, so an attempt to start a tool that is not in the table
            // counts as a call too.
            calls->push_back(key);
            const auto found = answers.find(key);
            return found == answers.end() ? std::nullopt : std::optional(found->second);
        };
    }

private:
    std::map<std::string, Launch> answers_;
    std::shared_ptr<std::vector<std::string>> calls_ = std::make_shared<std::vector<std::string>>();
};

class NativeCommandRunnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The audit log writes to this database, so it must be open first. The test of a failing
        // audit reaches the same database to make its inserts fail.
        db = Database::open(data / "kestrin.sqlite");
        audit = std::make_shared<AuditLog>(db, [this] { return clock; });
    }

    // A runner whose volume reports the free space of `freeSpace` in turn (the last one
    // repeats; an empty list fails every measurement).
    NativeCommandRunner runner(const ScriptedLauncher& scripted,
                               std::deque<std::int64_t> freeSpace = {1000}) {
        // Just statvfs is replaced; the other calls stay real, so files written by a test are
        // truly measured on disk.
        auto calls = platform::SystemCalls::real();
        // Held by shared pointer because the lambda is copied along with the calls: all copies
        // must take figures from one queue.
        auto figures = std::make_shared<std::deque<std::int64_t>>(std::move(freeSpace));
        calls.statvfs = [figures](const char*, struct statvfs* out) {
            if (figures->empty()) {
                return -1;
            }
            *out = {};
            // With blocks of one byte, the number of available blocks is the free space in bytes.
            out->f_frsize = 1;
            out->f_bavail = static_cast<fsblkcnt_t>(figures->front());
            // The last figure is kept so that further measurements succeed. With {1000, 5000} the
            // first reads 1000 and each later one 5000.
            if (figures->size() > 1) {
                figures->pop_front();
            }
            return 0;
        };
        NativeCommandRunner::Surroundings surroundings{ToolRunner({tools.path()}), DeveloperTools{},
                                                       SafeFS(calls), [this] { return clock; }};
        return NativeCommandRunner(audit, home.string(), scripted.launcher(),
                                   std::move(surroundings));
    }

    std::vector<AuditEntry> entries() { return audit->entries(-1); }

    TemporaryFolder data;
    TemporaryFolder home;
    ToolFolder tools;
    std::shared_ptr<Database> db;
    std::shared_ptr<AuditLog> audit;
    Date clock{now};
};

TEST(NativeCommand, TheTableGivesCommandLinesAndScopes) {
    EXPECT_EQ(NativeCommand::of(NativeCommandID::brewCleanup).commandLine(),
              "brew cleanup --prune=all");
    EXPECT_EQ(NativeCommand::of(NativeCommandID::simctlDeleteUnavailable).commandLine(),
              "/usr/bin/xcrun simctl delete unavailable");
    EXPECT_EQ(NativeCommand::of(NativeCommandID::pipCachePurge).commandLine(),
              "python3 -m pip cache purge");
    // pnpm's prune has no dry run, so a preview of it has nothing to launch.
    EXPECT_EQ(NativeCommand::of(NativeCommandID::pnpmStorePrune).dryRunArguments, std::nullopt);
    for (const NativeCommandID id : allNativeCommandIDs) {
        EXPECT_EQ(NativeCommand::of(id).id, id);
    }
    // This text ties a confirmation to one command. Tests below spell it out by hand, so a change
    // of form would make their confirmations refused.
    EXPECT_EQ(NativeCommandRunner::scope(NativeCommandID::uvCacheClean), "native:uvCacheClean");
}

TEST(NativeCommandOutput, ReadsTheFiguresOfTheToolsOwnOutput) {
    using namespace NativeCommandOutput;
    EXPECT_EQ(homebrewDryRunBytes("Nothing to clean\n"), 0);
    // Homebrew's units are taken as powers of 1024, so 1.5GB is 1.5 × 2^30, or 1,610,612,736
    // bytes. A comma in the number is a thousands separator.
    EXPECT_EQ(
        homebrewDryRunBytes("==> This operation would free approximately 1.5GB of disk space."),
        static_cast<std::int64_t>(1.5 * std::ldexp(1.0, 30)));
    EXPECT_EQ(homebrewDryRunBytes("would free approximately 1,234.5MB of disk space"),
              static_cast<std::int64_t>(1234.5 * std::ldexp(1.0, 20)));
    EXPECT_EQ(homebrewDryRunBytes("would free approximately 12 KB"), 12 * 1024);
    EXPECT_EQ(homebrewDryRunBytes("would free approximately 1.2.3B"), 0); // unreadable number
    // The number is readable but about 10^23 bytes do not fit in 64 bits, so the result is unknown
    // rather than zero.
    EXPECT_EQ(homebrewDryRunBytes("would free approximately 99999999999TB"), std::nullopt);

    // Docker's units are decimal, unlike Homebrew's: 2.1GB is 2,100,000,000 bytes and 512kB is
    // 512,000. Just the "Build Cache" row counts, and without it there is no figure.
    EXPECT_EQ(buildCacheBytes("Images\t1.2GB (50%)\nBuild Cache\t2.1GB (100%)\n"), 2'100'000'000);
    EXPECT_EQ(buildCacheBytes("Build Cache\t0B\n"), 0);
    EXPECT_EQ(buildCacheBytes("Build Cache\t512kB\n"), 512'000);
    EXPECT_EQ(buildCacheBytes("Images\t1GB\n"), std::nullopt);
    EXPECT_EQ(buildCacheBytes("Build Cache\t99999999999TB\n"), std::nullopt);

    // Lines that are not an absolute path are passed over, so a warning printed before the folder
    // does no harm; spaces around the path are trimmed.
    EXPECT_EQ(cacheFolder("npm warn config something\n  /home/u/.npm  \n"), "/home/u/.npm");
    EXPECT_EQ(cacheFolder("no folder here\n"), std::nullopt);

    // A device without a udid is skipped, but an entry that is not an object, or a listing without
    // "devices", makes the whole answer unreadable.
    EXPECT_EQ(simulatorDeviceIDs(R"({"devices":{"a":[{"udid":"1"},{"name":"x"}],"b":[]}})"),
              std::vector<std::string>{"1"});
    EXPECT_EQ(simulatorDeviceIDs(R"({"devices":{"a":[1]}})"), std::nullopt);
    EXPECT_EQ(simulatorDeviceIDs(R"({"other":{}})"), std::nullopt);
    EXPECT_EQ(simulatorDeviceIDs("not json"), std::nullopt);
}

TEST(NativeCommandAvailability, StandInsOfTheDeveloperToolsCountOnlyOnceTheyAreInstalled) {
    const ToolFolder homebrew;
    const ToolFolder local;
    const ToolFolder system;
    const TemporaryFolder developer;
    homebrew.script("brew", "exit 0");
    system.script("brew", "exit 0");
    system.script("python3", "exit 0");
    system.script("docker", "exit 0");
    DeveloperTools standIns{system.path(),
                            {"python3", "xcrun", "git", "clang", "make"},
                            {developer / "CommandLineTools/usr/bin"},
                            std::nullopt};
    // Captures by reference and builds a new runner at each call, so later changes to standIns and
    // to the folders take effect. Availability needs no audit log, hence the null.
    const auto availability = [&](NativeCommandID id) {
        return NativeCommandRunner(nullptr, "/", std::nullopt,
                                   {ToolRunner({homebrew.path(), local.path(), system.path()}),
                                    standIns, SafeFS(), systemClock()})
            .isAvailable(id);
    };
    EXPECT_TRUE(availability(NativeCommandID::brewCleanup));
    EXPECT_TRUE(availability(NativeCommandID::dockerBuilderPrune));
    EXPECT_FALSE(availability(NativeCommandID::npmCacheClean));
    EXPECT_FALSE(availability(NativeCommandID::pipCachePurge));
    EXPECT_FALSE(availability(NativeCommandID::simctlDeleteUnavailable));

    // The local folder is searched before the system one, so a python3 there is a tool of its own
    // and needs no marker.
    local.script("python3", "exit 0");
    EXPECT_TRUE(availability(NativeCommandID::pipCachePurge));
    std::filesystem::remove(local / "python3");

    developer.makeFolder("CommandLineTools/usr/bin");
    EXPECT_TRUE(availability(NativeCommandID::pipCachePurge));

    std::filesystem::remove_all(developer / "CommandLineTools");
    // From here the marker is gone and the tools count as installed through the folder that the
    // link names. Writing the link is not enough: the answer stays false until that Xcode folder
    // exists.
    standIns.selectLink = developer / "select_link";
    std::ofstream(developer / "select_link") << developer / "Xcode";
    EXPECT_FALSE(availability(NativeCommandID::pipCachePurge));
    developer.makeFolder("Xcode");
    EXPECT_TRUE(availability(NativeCommandID::pipCachePurge));
    // The link's text is taken exactly: a trailing line feed names another path.
    std::ofstream(developer / "select_link") << developer / "Xcode"
                                             << "\n";
    EXPECT_FALSE(availability(NativeCommandID::pipCachePurge));

    // Here nothing in /usr/bin stands in for the developer tools, which are the system's
    // compiler, and no folder of macOS's is looked at.
    const auto standard = DeveloperTools::standard();
    EXPECT_FALSE(standard.shimFolder.has_value());
    EXPECT_EQ(standard.installedMarkers, std::vector<std::string>{"/usr/bin/cc"});
    EXPECT_FALSE(standard.selectLink.has_value());
}

TEST_F(NativeCommandRunnerTest, EstimatesFromDryRunsCacheFoldersAndListings) {
    ScriptedLauncher scripted;
    writeBytes(home / "npm-cache/_cacache/index", 100'000);
    writeBytes(home / "pnpm-store/v3/files", 50'000);
    writeBytes(home / ".cache/pip/wheels/w", 30'000);
    writeBytes(home / "Library/Developer/CoreSimulator/Devices/A/data", 20'000);
    writeBytes(home / "Library/Developer/CoreSimulator/Devices/B/data", 40'000);
    scripted.answer("brew|cleanup|--prune=all|--dry-run", 0,
                    "Would remove: x\n==> This operation would free approximately 1.5GB of disk "
                    "space.\n");
    // The warning line must be skipped to find the folder. The estimate then covers _cacache
    // inside it, while pnpm's covers the whole folder it reports.
    scripted.answer("npm|config|get|cache|--logs-max=0", 0,
                    "npm warn something odd\n" + home / "npm-cache\n");
    scripted.answer("pnpm|store|path", 0, "  " + home / "pnpm-store" + "\t\n");
    // yarn exits with 0 but names no folder, and pip fails outright. Both leave the folder
    // unknown; what differs is whether the command has a fallback under the home folder.
    scripted.answer("yarn|cache|dir", 0, "no folder\n");
    scripted.answer("python3|-m|pip|cache|dir", 1, "pip: no such command\n");
    scripted.answer("/usr/bin/xcrun|simctl|list|devices|unavailable|-j", 0,
                    R"({"devices":{"iOS 16":[{"udid":"A","isAvailable":false}],)"
                    R"("iOS 17":[{"udid":"B"},{"udid":"../../.."}]}})");
    // The \t in the key is a real tab character in the argument, and the reply separates its
    // columns with tabs as well.
    scripted.answer("docker|system|df|--format|{{.Type}}\t{{.Reclaimable}}", 0,
                    "Images\t1GB (10%)\nBuild Cache\t2.1GB (100%)\n");
    const NativeCommandRunner native = runner(scripted);
    // Expected sizes come from the same function the estimates are compared with, since the space
    // a file takes on disk can differ from the 100,000 or 50,000 bytes written.
    const auto measure = [](const std::string& path) { return SystemData::sizeOnDisk(path); };

    EXPECT_EQ(native.reclaimable(NativeCommandID::brewCleanup, home.string()),
              (ToolReclaim{static_cast<std::int64_t>(1.5 * std::ldexp(1.0, 30)),
                           ToolReclaim::Kind::frees}));
    EXPECT_EQ(native.reclaimable(NativeCommandID::npmCacheClean, home.string()),
              (ToolReclaim{measure(home / "npm-cache/_cacache"), ToolReclaim::Kind::cache}));
    EXPECT_EQ(native.reclaimable(NativeCommandID::pnpmStorePrune, home.string()),
              (ToolReclaim{measure(home / "pnpm-store"), ToolReclaim::Kind::store}));
    // Yarn has no fallback folder.
    EXPECT_EQ(native.reclaimable(NativeCommandID::yarnCacheClean, home.string()), std::nullopt);
    // pip's fallback is the cache folder here.
    EXPECT_EQ(native.reclaimable(NativeCommandID::pipCachePurge, home.string()),
              (ToolReclaim{measure(home / ".cache/pip"), ToolReclaim::Kind::cache}));
    // uv is not installed: its fallback folder is absent, so nothing is there to free.
    EXPECT_EQ(native.reclaimable(NativeCommandID::uvCacheClean, home.string()),
              (ToolReclaim{0, ToolReclaim::Kind::cache}));
    // Both device folders; an identifier that would lead out of the folder is not followed.
    EXPECT_EQ(native.reclaimable(NativeCommandID::simctlDeleteUnavailable, home.string()),
              (ToolReclaim{measure(home / "Library/Developer/CoreSimulator/Devices/A") +
                               measure(home / "Library/Developer/CoreSimulator/Devices/B"),
                           ToolReclaim::Kind::frees}));
    EXPECT_EQ(native.reclaimable(NativeCommandID::dockerBuilderPrune, home.string()),
              (ToolReclaim{2'100'000'000, ToolReclaim::Kind::frees}));
    // The docker listing above has an Images row of 1GB, yet no estimate is given for pruning
    // images.
    EXPECT_EQ(native.reclaimable(NativeCommandID::dockerImagePruneDangling, home.string()),
              std::nullopt);
}

TEST_F(NativeCommandRunnerTest, EstimatesAreNothingWhenTheToolFailsOrAnswersOddly) {
    ScriptedLauncher scripted;
    // The text holds a figure in the right form, but a dry run that exits with 1 is not believed.
    scripted.answer("brew|cleanup|--prune=all|--dry-run", 1, "free approximately 1GB");
    scripted.answer("npm|config|get|cache|--logs-max=0", 0,
                    home / "npm-cache\n"); // no _cacache inside
    // A relative path is not accepted as a folder, and pnpm gets no estimate from elsewhere. npm,
    // by contrast, named a folder whose _cacache is absent, which is a known zero.
    scripted.answer("pnpm|store|path", 0, "relative/store\n");
    scripted.answer("/usr/bin/xcrun|simctl|list|devices|unavailable|-j", 0, R"({"devices":{}})");
    scripted.answer("docker|system|df|--format|{{.Type}}\t{{.Reclaimable}}", 0, "Images\t1GB\n");
    const NativeCommandRunner native = runner(scripted);
    EXPECT_EQ(native.reclaimable(NativeCommandID::brewCleanup, home.string()), std::nullopt);
    EXPECT_EQ(native.reclaimable(NativeCommandID::npmCacheClean, home.string()),
              (ToolReclaim{0, ToolReclaim::Kind::cache}));
    EXPECT_EQ(native.reclaimable(NativeCommandID::pnpmStorePrune, home.string()), std::nullopt);
    EXPECT_EQ(native.reclaimable(NativeCommandID::simctlDeleteUnavailable, home.string()),
              (ToolReclaim{0, ToolReclaim::Kind::frees}));
    EXPECT_EQ(native.reclaimable(NativeCommandID::dockerBuilderPrune, home.string()), std::nullopt);

    // A second launcher is needed because one key can hold one answer. Valid JSON without
    // "devices" gives no estimate, whereas an empty "devices" above gives zero.
    ScriptedLauncher odd;
    odd.answer("/usr/bin/xcrun|simctl|list|devices|unavailable|-j", 0, R"({"runtimes":[]})");
    EXPECT_EQ(runner(odd).reclaimable(NativeCommandID::simctlDeleteUnavailable, home.string()),
              std::nullopt);
}

TEST_F(NativeCommandRunnerTest, PreviewsShowTheDryRunWhateverItsStatus) {
    ScriptedLauncher scripted;
    scripted.answer("uv|cache|dir", 1, "error: no cache\n");
    // The é takes two bytes and sits near the end, which shows whether the tail is cut by bytes or
    // by characters.
    scripted.answer("npm|cache|verify", 0, std::string(10'000, 'a') + "é" + std::string(10, 'z'));
    const NativeCommandRunner native = runner(scripted);
    EXPECT_EQ(native.preview(NativeCommandID::pnpmStorePrune), std::nullopt);
    EXPECT_EQ(native.preview(NativeCommandID::uvCacheClean), "error: no cache\n");
    EXPECT_EQ(native.preview(NativeCommandID::brewCleanup), std::nullopt); // not installed
    const auto tail = native.preview(NativeCommandID::npmCacheClean);
    ASSERT_TRUE(tail);
    // The tail is 8,000 characters: 7,989 + 1 + 10. In bytes it is 8,001, so the limit counts
    // characters.
    EXPECT_EQ(*tail, std::string(7989, 'a') + "é" + std::string(10, 'z'));
    // uv, brew and npm were each tried once, brew without an answer. pnpm was not tried, having no
    // dry run.
    EXPECT_EQ(scripted.calls().size(), 3u);
}

TEST_F(NativeCommandRunnerTest, RunsOnlyUnderAFreshConfirmationOfItsOwnScope) {
    ScriptedLauncher scripted;
    scripted.answer("pnpm|store|prune", 0, "pruned\n");
    const NativeCommandRunner native = runner(scripted);
    const std::string scope = NativeCommandRunner::scope(NativeCommandID::pnpmStorePrune);
    struct Case {
        std::string scope;
        double grantedAgo;
        bool accepted;
    };
    // A confirmation holds up to and including 300 seconds. A negative age lies in the future: 4
    // seconds ahead is tolerated, 6 is not. The last one is fresh but belongs to another command,
    // so it is refused.
    const Case cases[] = {{scope, 300, true},
                          {scope, 301, false},
                          {scope, -4, true},
                          {scope, -6, false},
                          {NativeCommandRunner::scope(NativeCommandID::npmCacheClean), 0, false}};
    for (const Case& entry : cases) {
        // Clears the rows of the previous case, so the counts below belong to this one alone.
        audit->deleteAll();
        const UserAuthorization confirmation(entry.scope, false, Date(now - entry.grantedAgo));
        if (entry.accepted) {
            EXPECT_EQ(native.run(NativeCommandID::pnpmStorePrune, confirmation).exitStatus, 0);
            EXPECT_EQ(entries().size(), 2u);
            continue;
        }
        // Caught by hand rather than with EXPECT_THROW, because the error's case and message are
        // checked too. ADD_FAILURE covers the path where nothing is thrown.
        try {
            native.run(NativeCommandID::pnpmStorePrune, confirmation);
            ADD_FAILURE() << "ran without a valid confirmation";
        } catch (const StorageError& error) {
            EXPECT_EQ(error.errorCase(), StorageError::Case::refused);
            EXPECT_EQ(error.payload(),
                      "This command was not confirmed (or the confirmation expired).");
        }
        const auto rows = entries();
        // A refusal leaves a single row and no start row, since the confirmation is checked before
        // the start is audited.
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].outcome, AuditOutcome::refused);
        EXPECT_EQ(rows[0].action, "native-command");
        EXPECT_EQ(rows[0].target, "pnpm store prune");
        EXPECT_EQ(rows[0].detail, "Missing or expired authorization");
        EXPECT_FALSE(rows[0].bytes.has_value());
    }
    // Two of the five cases were accepted, and a run launches just the command itself, so the
    // refused ones started nothing.
    EXPECT_EQ(scripted.calls().size(), 2u);
}

TEST_F(NativeCommandRunnerTest, AuditsTheStartAndTheEndWithTheSpaceFreed) {
    struct Case {
        std::deque<std::int64_t> freeSpace;
        std::int32_t status;
        std::optional<RecoveredSpace> recovered;
        AuditOutcome outcome;
    };
    // Free space is measured before and after the run. The third number is after minus before and
    // the fourth is the same held at zero: 5000 then 4000 gives -1000 and 0, with a note. If
    // measuring fails there is no recovered space, but the command still counts as succeeded.
    const Case cases[] = {
        {{1000, 5000},
         0,
         RecoveredSpace{1000, 5000, 4000, 4000, std::nullopt},
         AuditOutcome::succeeded},
        {{5000, 4000},
         2,
         RecoveredSpace{5000, 4000, -1000, 0,
                        "No space was expected to be freed; the change comes from other activity "
                        "on the volume."},
         AuditOutcome::failed},
        {{3000, 3000}, 0, RecoveredSpace{3000, 3000, 0, 0, std::nullopt}, AuditOutcome::succeeded},
        {{}, 0, std::nullopt, AuditOutcome::succeeded},
    };
    for (const Case& entry : cases) {
        audit->deleteAll();
        ScriptedLauncher scripted;
        scripted.answer("brew|cleanup|--prune=all", entry.status, "out\nerr\n");
        const NativeCommandResult result =
            runner(scripted, entry.freeSpace)
                .run(NativeCommandID::brewCleanup,
                     UserAuthorization("native:brewCleanup", true, Date(now)));
        // A non-zero exit is returned as a result and not thrown; status 2 shows up in succeeded()
        // and in the audit outcome.
        EXPECT_EQ(result, (NativeCommandResult{NativeCommandID::brewCleanup, entry.status,
                                               "out\nerr\n", entry.recovered}));
        EXPECT_EQ(result.succeeded(), entry.status == 0);
        const auto rows = entries(); // newest first
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1].outcome, AuditOutcome::started);
        EXPECT_EQ(rows[1].detail, "Homebrew cleanup");
        EXPECT_EQ(rows[1].target, "brew cleanup --prune=all");
        // The true passed to the authorization marks the command as suggested by the assistant.
        // Both rows carry the mark, while the actor is still the user who confirmed.
        EXPECT_TRUE(rows[1].suggestedByAssistant);
        EXPECT_EQ(rows[0].outcome, entry.outcome);
        EXPECT_EQ(rows[0].detail, "exit " + std::to_string(entry.status));
        EXPECT_EQ(rows[0].bytes,
                  entry.recovered ? std::optional(entry.recovered->measuredGain) : std::nullopt);
        EXPECT_TRUE(rows[0].suggestedByAssistant);
        EXPECT_EQ(rows[0].actor, AuditActor::user);
    }
}

TEST_F(NativeCommandRunnerTest, AMissingToolIsReportedAndAudited) {
    // An empty table means that no tool can be started.
    const ScriptedLauncher nothing;
    try {
        runner(nothing).run(NativeCommandID::brewCleanup,
                            UserAuthorization("native:brewCleanup", false, Date(now)));
        ADD_FAILURE() << "a missing tool ran";
    } catch (const StorageError& error) {
        EXPECT_EQ(error.errorCase(), StorageError::Case::refused);
        EXPECT_EQ(error.payload(), "brew is not installed.");
    }
    const auto rows = entries();
    // The start is audited before the launch is tried, so a missing tool leaves a start row closed
    // by a failure row and not by an exit status.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].outcome, AuditOutcome::failed);
    EXPECT_EQ(rows[0].detail, "Tool not found");
    EXPECT_EQ(rows[1].outcome, AuditOutcome::started);
}

TEST_F(NativeCommandRunnerTest, NothingRunsWhenTheStartCannotBeAudited) {
    ScriptedLauncher scripted;
    scripted.answer("yarn|cache|clean", 0, "");
    // The trigger aborts each insert into the audit table. The error must reach the caller and
    // stop the run before the launch, so that no command runs without a record.
    db->execute("CREATE TRIGGER refuse BEFORE INSERT ON audit "
                "BEGIN SELECT RAISE(ABORT, 'audit is read-only'); END");
    EXPECT_THROW(runner(scripted).run(NativeCommandID::yarnCacheClean,
                                      UserAuthorization("native:yarnCacheClean", false, Date(now))),
                 DatabaseError);
    EXPECT_TRUE(scripted.calls().empty());
}

TEST_F(NativeCommandRunnerTest, TheDefaultLauncherRunsTheToolAndJoinsItsStreams) {
    // The script echoes its arguments, which proves they arrive in order, writes to both streams
    // and exits with 3. Standard output must come before standard error in the joined text.
    tools.script("yarn", "echo \"cleaned $1 $2\"\necho warning >&2\nexit 3");
    // Passing no launcher selects the one that starts real processes. SafeFS is the real one as
    // well, so recovered space is measured on the volume in use and the test checks just that
    // there is a value.
    NativeCommandRunner native(
        audit, home.string(), std::nullopt,
        {ToolRunner({tools.path()}), DeveloperTools{}, SafeFS(), [this] { return clock; }});
    const NativeCommandResult result = native.run(
        NativeCommandID::yarnCacheClean, UserAuthorization("native:yarnCacheClean", false, clock));
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.outputTail, "cleaned cache clean\nwarning\n");
    EXPECT_TRUE(result.recovered.has_value());
    EXPECT_EQ(entries()[0].detail, "exit 3");
}

} // namespace
} // namespace orvane

namespace orvane {
namespace {

// uv installed with pipx or its own installer lives in ~/.local/bin, npm under nvm: their
// cleanup commands are found there and run.
TEST_F(NativeCommandRunnerTest, ToolsInTheUsersOwnFoldersRunTheirCleanup) {
    const std::string userBin = home / ".local/bin";
    // The node version is part of the path, so this folder cannot be known from the home folder
    // alone: it has to be found on disk.
    const std::string nodeBin = home / ".nvm/versions/node/v20.11.1/bin";
    for (const auto& [folder, name] : {std::pair{userBin, "uv"}, std::pair{nodeBin, "npm"}}) {
        std::filesystem::create_directories(folder);
        const std::string path = folder + "/" + name;
        // The stream is a temporary and closes here, before the script is run; Linux refuses to
        // execute a file that is still open for writing. The execute right is added next, as a new
        // file does not have it.
        std::ofstream(path) << "#!/bin/sh\necho \"" << name << " $1 $2\"\n";
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }
    // The folders are listed after the tools were put in place, so the versioned node folder is
    // there to be found. The search covers just these folders, and pnpm, which is in none of them,
    // is unavailable.
    NativeCommandRunner native(audit, home.string(), std::nullopt,
                               {ToolRunner(ToolRunner::userFolders(home.string())),
                                DeveloperTools{}, SafeFS(), [this] { return clock; }});
    EXPECT_TRUE(native.isAvailable(NativeCommandID::uvCacheClean));
    EXPECT_TRUE(native.isAvailable(NativeCommandID::npmCacheClean));
    EXPECT_FALSE(native.isAvailable(NativeCommandID::pnpmStorePrune));
    // The script prints its own name and first two arguments, so this output shows both that the
    // right file ran and that it was given "cache clean".
    EXPECT_EQ(native
                  .run(NativeCommandID::uvCacheClean,
                       UserAuthorization("native:uvCacheClean", false, clock))
                  .outputTail,
              "uv cache clean\n");
    EXPECT_EQ(native
                  .run(NativeCommandID::npmCacheClean,
                       UserAuthorization("native:npmCacheClean", false, clock))
                  .outputTail,
              "npm cache clean\n");
}

} // namespace
} // namespace orvane
