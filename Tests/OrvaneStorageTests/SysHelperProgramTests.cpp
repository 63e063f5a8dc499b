#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneStorage/SystemHelper/SystemHelperService.hpp"
#include "OrvaneStorage/SystemQuarantine/SystemQuarantine.hpp"
#include "OrvaneStorage/Uninstall/Uninstaller.hpp"
#include "Platform/ChildProcess.hpp"
#include "Support/BuiltProgram.hpp"
#include "Support/LinuxDesktopHome.hpp"
#include "Support/ReachableProgram.hpp"
#include "Support/TemporaryFolder.hpp"
#include "Support/TestVolume.hpp"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <thread>

// Declared at global scope because it is the C library's variable; inside the namespace the name
// would refer to a different one.
extern char** environ;

namespace orvane {
namespace {

using namespace std::chrono_literals;
using orvane::testing::TemporaryFolder;

// One fixed batch name in the form the helper accepts, eight digits, a hyphen and six digits, so
// that the tests can work out where a moved item ends up.
constexpr const char* stamp = "20260102-030405";

// Holds the three results together so that one comparison covers them all: output expected to be
// empty is then checked as strictly as the status. A status of -1 means that the program did not
// end by exiting.
struct Outcome {
    int status = -1;
    std::string output;
    std::string errors;

    friend bool operator==(const Outcome&, const Outcome&) = default;
};

// GoogleTest uses this to print both sides of a failed comparison. It finds the operator by the
// argument's type, so it has to stay in the same namespace as Outcome.
std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
    return out << "status " << outcome.status << ", output \"" << outcome.output << "\", errors \""
               << outcome.errors << "\"";
}

// A file that cannot be opened reads as empty text, so a log that was never written shows up as a
// failed comparison and not as an exception.
std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, std::string_view text, bool executable = false) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    if (executable) {
        std::filesystem::permissions(path, std::filesystem::perms(0755));
    }
}

// The helper built beside the tests, run on a scratch system root: installed, it runs on
// the real system; here every system path and tool lies below the root.
class SysHelperProgram : public ::testing::Test {
protected:
    static std::filesystem::path program() {
        return orvane::testing::builtProgram("kestrin-syshelper");
    }

    // Starts from the environment of the tests but drops both variables the tests control, so that
    // a value set outside cannot change a result. The root is then added once, and the extras of
    // the test come last. The equals sign in the prefixes keeps other variables with a longer name
    // from being dropped.
    std::vector<std::string> environment() const {
        std::vector<std::string> variables;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view variable = *entry;
            if (!variable.starts_with("KESTRIN_SYSHELPER_ROOT=") &&
                !variable.starts_with("PKEXEC_UID=")) {
                variables.emplace_back(*entry);
            }
        }
        variables.push_back("KESTRIN_SYSHELPER_ROOT=" + systemRoot);
        variables.insert(variables.end(), extraEnvironment.begin(), extraEnvironment.end());
        return variables;
    }

    // Keeps the user of the test process. Tests that expect a changing verb to work therefore
    // count on being run as root, since the helper turns nobody away with status 77.
    Outcome run(const std::vector<std::string>& arguments) const {
        return outcomeOf(platform::run(program(), arguments, 60s, environment()));
    }

    // The same with the real and effective user and group dropped to nobody, on a copy of
    // the program that nobody can reach.
    Outcome runAsNobody(const std::vector<std::string>& arguments) const {
        // The copy has to outlive the run, so it is held in a local until the function returns.
        const orvane::testing::ReachableProgram copy("kestrin-syshelper");
        // setpriv reads its own options first and takes the next word as the program, so the
        // copy's path must come after the options and before the helper's arguments. The
        // supplementary groups are cleared as well, because membership of one could still give
        // access that nobody lacks.
        std::vector<std::string> words = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                          copy.path().string()};
        words.insert(words.end(), arguments.begin(), arguments.end());
        return outcomeOf(platform::run("/usr/bin/setpriv", words, 60s, environment()));
    }

    // Only a normal exit gives a status. A helper ended by a signal keeps -1, which matches none
    // of the statuses the tests expect, so a crash cannot pass for a refusal.
    static Outcome outcomeOf(const platform::RunResult& result) {
        Outcome outcome{-1, result.standardOutput, result.standardError};
        if (result.termination &&
            result.termination->reason == platform::Termination::Reason::exit) {
            outcome.status = result.termination->status;
        }
        return outcome;
    }

    // Takes the path as the helper is told it and drops the leading slash to place it below the
    // scratch folder: "/var/log/a.log" is written to var/log/a.log there. It returns the path
    // unchanged for use as an argument. It writes below root and not systemRoot, so a test that
    // picks a volume has to write its files itself.
    std::string put(const std::string& path, std::size_t bytes = 4096) const {
        writeFile(root / path.substr(1), std::string(bytes, 'x'));
        return path;
    }

    // A moved item keeps its full original path below the batch: "/var/log/a.log" ends in
    // "/20260102-030405/var/log/a.log" under the quarantine folder. Like put, this is about the
    // scratch folder and not a chosen volume.
    std::string quarantined(const std::string& path) const {
        return root.string() + SystemData::quarantineRoot() + "/" + stamp + path;
    }

    // A stand-in for systemctl that notes its arguments and whether the unit's file was
    // still in its place when it ran.
    void installServiceManager() const {
        // The script lies in usr/bin, so two levels above its own folder is the root. It takes the
        // unit from its third argument, which fits a call of the form "stop -- name.service".
        // Lines are appended, so a second call would show in the log too.
        writeFile(root / "usr/bin/systemctl",
                  "#!/bin/sh\n"
                  "here=$(dirname \"$0\")/../..\n"
                  "if [ -e \"$here/etc/systemd/system/$3\" ]; then at=present; else at=gone; fi\n"
                  "echo \"$* $at\" >> \"$here/systemctl.log\"\n",
                  true);
    }
    std::string serviceManagerLog() const { return readText(root / "systemctl.log"); }

    // The helper started as the service, on this root.
    platform::ChildProcess serving() const {
        // Returns as soon as the process is started, which may be before the socket exists.
        // Callers go through firstAnswer before they send anything else.
        platform::LaunchOptions options;
        options.environment = environment();
        return platform::ChildProcess(program(), {"serve"}, options);
    }
    // The answer to a ping once the helper listens on `socket`; none when it never does.
    static std::optional<SystemHelperService::Response> firstAnswer(platform::ChildProcess& helper,
                                                                    const std::string& socket) {
        // Three things end the wait: an answer, the helper's own end, or 60 seconds. Checking that
        // the helper still runs lets a failed start be reported at once instead of after the full
        // minute.
        std::optional<SystemHelperService::Response> answer;
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (!answer && helper.isRunning() && std::chrono::steady_clock::now() < deadline) {
            answer = SystemHelperService::send({.cmd = "ping"}, socket, 5, true);
            if (!answer) {
                std::this_thread::sleep_for(5ms); // until it listens
            }
        }
        return answer;
    }

    // Has to stay declared before systemRoot, whose initial value is read from it.
    TemporaryFolder root = TemporaryFolder::everyoneReaches();
    // The root the helper runs on: the scratch folder unless a test picks a volume.
    std::string systemRoot = root.string();
    // Set for the helper beside the root.
    std::vector<std::string> extraEnvironment;
};

TEST_F(SysHelperProgram, ChangingVerbsNeedTheRealUserToBeRoot) {
    // Reached by nobody once the folder may be entered.
    std::filesystem::permissions(root.path(), std::filesystem::perms(0755));
    put("/var/log/app.log");
    const std::string administrator = "needs administrator rights\n";
    // Rights are checked before arguments: a bare "quarantine" gets the refusal here, while the
    // same words run by root get a usage error in the test of wrong arguments. Both serve and
    // quarantine name themselves in their sentence; the other verbs share one.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"serve"}, "serve needs to run as root (it is started by systemd)\n"},
        {{"quarantine", stamp, "/var/log/app.log"}, "quarantine needs administrator rights\n"},
        {{"quarantine"}, "quarantine needs administrator rights\n"},
        {{"delete-snapshot", "com.apple.TimeMachine.2024-01-02-030405.local"}, administrator},
        {{"restore", stamp, "/var/log/app.log"}, administrator},
        {{"restore-all"}, administrator},
        {{"empty-quarantine"}, administrator},
        {{"purge", stamp, "/var/log/app.log"}, administrator},
        {{"clean-package-downloads"}, administrator},
    };
    for (const auto& [arguments, sentence] : cases) {
        EXPECT_EQ(runAsNobody(arguments), (Outcome{77, "", sentence})) << arguments.front();
    }
    // A refusal must come before any work: the file has not moved, and not even the folder below
    // var/lib has been made.
    EXPECT_TRUE(std::filesystem::exists(root / "var/log/app.log"));
    EXPECT_FALSE(std::filesystem::exists(root / "var/lib/kestrin"));
    // Measuring needs no rights.
    EXPECT_EQ(runAsNobody({"scan"}), (Outcome{0, "[]\n", ""}));
}

// The listing shows the shared temporary folders as the user it is for sees them: the real
// user, or the one pkexec names when it ran the helper as root. Only root's own runs can
// name another user, so nobody naming root still sees its own.
TEST_F(SysHelperProgram, ScanShowsTheTemporaryFoldersAsTheRequestingUserSeesThem) {
    // Skipped rather than failed without root, since the entries below are given to two different
    // owners.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving entries to another user needs root";
    }
    constexpr uid_t nobody = 65534;
    std::filesystem::permissions(root.path(), std::filesystem::perms(0755));
    const testing::LinuxDesktopHome system(root / "home", root.path());
    // One entry of root's and one of nobody's are settled; nobody-new is not, and it is the one
    // expected to be listed as held.
    system.temporaryEntriesOf(0, {"root-venv"});
    system.temporaryEntriesOf(nobody, {"nobody-build", "nobody-new"});
    system.settleTemporaryEntry("root-venv");
    system.settleTemporaryEntry("nobody-build");
    // Folds the removable flag into the text, so that comparing one list of strings checks which
    // paths are shown, their order and whether each may be removed.
    const auto listed = [](const Outcome& outcome) {
        std::vector<std::string> paths;
        for (const auto& item :
             JSONValue::parse(outcome.output).decode<std::vector<SystemData::Item>>()) {
            paths.push_back(item.path + (item.removable ? "" : " (held)"));
        }
        return paths;
    };
    const std::vector<std::string> ownedByRoot = {"/tmp/root-venv"};
    const std::vector<std::string> ownedByNobody = {"/tmp/nobody-build", "/tmp/nobody-new (held)"};

    // Four runs cover the combinations. Root with no variable sees root's entry, and root with
    // PKEXEC_UID=65534 sees nobody's. Nobody sees its own entries without the variable and also
    // with PKEXEC_UID=0, so the variable does not widen what an ordinary user is shown.
    EXPECT_EQ(listed(run({"scan"})), ownedByRoot);
    extraEnvironment = {"PKEXEC_UID=65534"};
    EXPECT_EQ(listed(run({"scan"})), ownedByNobody);
    EXPECT_EQ(listed(runAsNobody({"scan"})), ownedByNobody);
    extraEnvironment = {"PKEXEC_UID=0"};
    EXPECT_EQ(listed(runAsNobody({"scan"})), ownedByNobody);
}

TEST_F(SysHelperProgram, WrongVerbsAndArgumentsAreUsageErrors) {
    const std::string usage =
        "kestrin-syshelper: scan | quarantine <stamp> <path>... | restore <stamp> <path> | "
        "restore-all | purge <stamp> <path> | delete-snapshot <name> | empty-quarantine | "
        "clean-package-downloads | drive-health\n";
    const std::string snapshots = std::string(SystemHelperService::Text::snapshotName) + "\n";
    // Verbs are matched exactly, so a capital letter or a trailing space makes an unknown verb.
    // The stamps are each wrong in one way: one digit too few or too many, another separator, a
    // character in front, a newline at the end, a letter among the digits. Together they require
    // the whole text to match, not a part of it. The snapshot names do the same, and a valid name
    // followed by an extra argument is refused as well.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, usage},
        {{"Scan"}, usage},
        {{"scan "}, usage},
        {{"help"}, usage},
        {{"quarantine"}, "usage: quarantine <stamp> <path>...\n"},
        {{"quarantine", stamp}, "usage: quarantine <stamp> <path>...\n"},
        {{"quarantine", "2024-01-02", "/var/log/x"}, "bad stamp\n"},
        {{"quarantine", "20260102-03040", "/var/log/x"}, "bad stamp\n"},
        {{"quarantine", "20260102-0304050", "/var/log/x"}, "bad stamp\n"},
        {{"quarantine", "20260102_030405", "/var/log/x"}, "bad stamp\n"},
        {{"quarantine", "x20260102-030405", "/var/log/x"}, "bad stamp\n"},
        {{"quarantine", "20260102-030405\n", "/var/log/x"}, "bad stamp\n"},
        {{"quarantine", "2026010a-030405", "/var/log/x"}, "bad stamp\n"},
        {{"restore", stamp}, "usage: restore <stamp> <original path>\n"},
        {{"restore", stamp, "/a", "/b"}, "usage: restore <stamp> <original path>\n"},
        {{"purge"}, "usage: purge <stamp> <original path>\n"},
        {{"delete-snapshot"}, snapshots},
        {{"delete-snapshot", "com.apple.os.update-ABCDEF"}, snapshots},
        {{"delete-snapshot", "com.apple.TimeMachine.2024-01-02-030405.local", "x"}, snapshots},
        {{"delete-snapshot", "com.apple.TimeMachine.2024-01-02-030405.local.x"}, snapshots},
        {{"delete-snapshot", "xcom.apple.TimeMachine.2024-01-02-030405"}, snapshots},
        {{"delete-snapshot", "2026-12-14_10-00-01", "x"}, snapshots},
        {{"delete-snapshot", "2026-12-14_10-00-0"}, snapshots},
        {{"clean-package-downloads", "/var/cache"}, "usage: clean-package-downloads\n"},
        {{"drive-health", "/dev/sda"}, "usage: drive-health\n"},
    };
    for (const auto& [arguments, sentence] : cases) {
        EXPECT_EQ(run(arguments), (Outcome{64, "", sentence}))
            << (arguments.empty() ? "(no verb)" : arguments.front());
    }
    // The quarantine cases with a bad stamp must have stopped before creating anything.
    EXPECT_FALSE(std::filesystem::exists(root / "var/lib/kestrin"));
}

TEST_F(SysHelperProgram, ScanPrintsTheItemsOfAtLeastOneMebibyte) {
    // The first file is 2,097,152 bytes and is listed; the second is 1,000 bytes and must be
    // missing from the output.
    put("/var/log/big.log", 2 * 1024 * 1024);
    put("/var/log/small.log", 1000);
    // The expected size is the space allocated on disk, counted in units of 512 bytes, and not the
    // file's length. It is read from the file system because allocation can differ between one
    // file system and another.
    struct stat status {};
    ASSERT_EQ(::lstat((root / "var/log/big.log").c_str(), &status), 0);
    // The complete text is compared, so the order of the keys and the closing newline are part of
    // what callers may rely on. Owner 0 holds because the file was created by tests running as
    // root.
    EXPECT_EQ(run({"scan"}),
              (Outcome{0,
                       "[{\"area\":\"system log folder\",\"bytes\":" +
                           std::to_string(status.st_blocks * 512) +
                           ",\"files\":1,\"isDirectory\":false,\"modifiedDays\":0,\"ownerUID\":0,"
                           "\"path\":\"/var/log/big.log\",\"removable\":true}]\n",
                       ""}));
}

TEST_F(SysHelperProgram, QuarantineReportsEachPathInOrderAndSucceedsWithRefusals) {
    put("/var/log/old.log");
    put("/var/lib/dpkg/status");
    put("/opt/vendor/app");
    // In dpkg's layout the file name gives the package, here vendor, and the lines give the paths
    // it installed. That is how the refusal below can name the package to remove.
    writeFile(root / "var/lib/dpkg/info/vendor.list", "/.\n/opt\n/opt/vendor\n/opt/vendor/app\n");
    // The five paths meet different rules. Neither /etc/x nor /var/log/missing exists, yet the
    // first is refused for its place and the second for being gone, so the area is checked before
    // existence. One successful move is enough for status 0.
    const Outcome outcome = run({"quarantine", stamp, "/var/log/old.log", "/var/lib/dpkg",
                                 "/opt/vendor", "/etc/x", "/var/log/missing"});
    EXPECT_EQ(outcome,
              (Outcome{0,
                       "[{\"movedTo\":\"" + quarantined("/var/log/old.log") +
                           "\",\"path\":\"/var/log/old.log\"},"
                           "{\"path\":\"/var/lib/dpkg\",\"refused\":\"dpkg belongs to the package "
                           "manager or the service manager and is left alone\"},"
                           "{\"path\":\"/opt/vendor\",\"refused\":\"it belongs to the installed "
                           "package vendor: remove that package with the package manager "
                           "instead\"},"
                           "{\"path\":\"/etc/x\",\"refused\":\"not inside an area the helper may "
                           "clean\"},"
                           "{\"path\":\"/var/log/missing\",\"refused\":\"the item no longer "
                           "exists\"}]\n",
                       ""}));
    // The reply alone is not enough: the moved file must be at the place it names, and the refused
    // ones must be untouched.
    EXPECT_TRUE(std::filesystem::exists(quarantined("/var/log/old.log")));
    EXPECT_FALSE(std::filesystem::exists(root / "var/log/old.log"));
    EXPECT_TRUE(std::filesystem::exists(root / "var/lib/dpkg/status"));
    EXPECT_TRUE(std::filesystem::exists(root / "opt/vendor/app"));
}

// Nothing moved is a failed run for the caller's script, though each refusal is still said.
TEST_F(SysHelperProgram, QuarantineFailsWhenEveryPathIsRefused) {
    put("/var/lib/dpkg/status");
    const Outcome outcome = run({"quarantine", stamp, "/var/lib/dpkg", "/var/log/missing"});
    EXPECT_EQ(outcome, (Outcome{1,
                                "[{\"path\":\"/var/lib/dpkg\",\"refused\":\"dpkg belongs to "
                                "the package manager or the service manager and is left alone\"},"
                                "{\"path\":\"/var/log/missing\",\"refused\":\"the item no "
                                "longer exists\"}]\n",
                                ""}));
    EXPECT_TRUE(std::filesystem::exists(root / "var/lib/dpkg/status"));
}

// A service's state below its package's folder stays, though no list names the file.
TEST_F(SysHelperProgram, AServicesStateBelowItsPackagesFolderIsRefused) {
    // Both files have the same shape, but only mysvc has a package list, and that list stops at
    // the folder. The owner must therefore be found by looking at the folders above the item,
    // while leftover, which no list covers, is moved.
    put("/var/lib/mysvc/data.db");
    put("/var/lib/leftover/data.db");
    writeFile(root / "var/lib/dpkg/info/mysvc.list", "/.\n/var/lib/mysvc\n");
    const Outcome outcome =
        run({"quarantine", stamp, "/var/lib/mysvc/data.db", "/var/lib/leftover/data.db"});
    EXPECT_EQ(outcome, (Outcome{0,
                                "[{\"path\":\"/var/lib/mysvc/data.db\",\"refused\":\"it belongs "
                                "to the installed package mysvc: remove that package with the "
                                "package manager instead\"},{\"movedTo\":\"" +
                                    quarantined("/var/lib/leftover/data.db") +
                                    "\",\"path\":\"/var/lib/leftover/data.db\"}]\n",
                                ""}));
    EXPECT_TRUE(std::filesystem::exists(root / "var/lib/mysvc/data.db"));
}

TEST_F(SysHelperProgram, AServiceIsStoppedBeforeItsUnitFileIsMovedAndARefusedOneIsLeftRunning) {
    installServiceManager();
    put("/etc/systemd/system/vendor-agent.service");
    put("/etc/systemd/system/shipped.service");
    // Makes the second unit belong to a package, so that it is refused although it lies in the
    // same folder as the first.
    writeFile(root / "var/lib/dpkg/info/shipped.list", "/etc/systemd/system/shipped.service\n");
    root.makeFolder("etc/systemd/system/multi-user.target.wants");
    const Outcome outcome =
        run({"quarantine", stamp, "/etc/systemd/system/vendor-agent.service",
             "/etc/systemd/system/shipped.service", "/etc/systemd/system/multi-user.target.wants"});
    EXPECT_EQ(outcome.status, 0) << outcome;
    EXPECT_TRUE(std::filesystem::exists(quarantined("/etc/systemd/system/vendor-agent.service")));
    // One exact line proves two things. "present" means that the unit file was still in place when
    // the stop was asked for, and the lack of further lines means that neither the refused unit
    // nor the folder of wants led to a call.
    EXPECT_EQ(serviceManagerLog(), "stop -- vendor-agent.service present\n");
    EXPECT_TRUE(std::filesystem::exists(root / "etc/systemd/system/shipped.service"));
}

TEST_F(SysHelperProgram, RestoreAndPurgeAnswerWithTheirObjectOrTheReason) {
    put("/var/log/a.log", 8192);
    put("/var/log/b.log", 8192);
    ASSERT_EQ(run({"quarantine", stamp, "/var/log/a.log", "/var/log/b.log"}).status, 0);
    // Read before anything is restored or purged, because the size recorded for b.log is needed
    // after its entry is gone. The size check below also guards the later use of entries[1].
    const auto entries = SystemData::manifest(root.string(), SystemData::quarantineRoot());
    ASSERT_EQ(entries.size(), 2u);

    EXPECT_EQ(run({"restore", stamp, "/var/log/a.log"}), (Outcome{0, "{\"restored\":true}\n", ""}));
    EXPECT_TRUE(std::filesystem::exists(root / "var/log/a.log"));
    // The first restore removed the item from the quarantine, so asking again is an error and not
    // a silent success.
    EXPECT_EQ(run({"restore", stamp, "/var/log/a.log"}),
              (Outcome{1, "", "this item is not in the system quarantine\n"}));

    // A new file now occupies the original path. Restore must not overwrite it, and the refused
    // item stays in the quarantine, which is why the purge that follows can still free it.
    put("/var/log/b.log");
    EXPECT_EQ(run({"restore", stamp, "/var/log/b.log"}),
              (Outcome{1, "", "something else is at the original location now\n"}));
    EXPECT_EQ(run({"purge", stamp, "/var/log/b.log"}),
              (Outcome{0, "{\"emptied_bytes\":" + std::to_string(entries[1].bytes) + "}\n", ""}));
    EXPECT_FALSE(std::filesystem::exists(quarantined("/var/log/b.log")));
    EXPECT_EQ(run({"purge", stamp, "/var/log/b.log"}),
              (Outcome{1, "", "this item is not in the system quarantine\n"}));
}

TEST_F(SysHelperProgram, RestoreAllCountsWhatCameBackAndNamesWhatDidNot) {
    // With nothing in quarantine the run still succeeds and reports zero, so callers need no check
    // beforehand.
    EXPECT_EQ(run({"restore-all"}), (Outcome{0, "{\"failed\":[],\"restored\":0}\n", ""}));

    put("/var/log/a.log");
    put("/var/cache/tool/blob");
    put("/var/log/c.log");
    ASSERT_EQ(
        run({"quarantine", stamp, "/var/log/a.log", "/var/cache/tool", "/var/log/c.log"}).status,
        0);
    // Writing this file creates /var/cache/tool again, so the quarantined folder of that name has
    // no free place to return to. One obstacle does not stop the rest: both logs come back,
    // "restored" is 2, the status is 1, and one entry stays in the manifest.
    put("/var/cache/tool/new");
    EXPECT_EQ(run({"restore-all"}),
              (Outcome{1,
                       "{\"failed\":[\"/var/cache/tool: something else is at the original "
                       "location now\"],\"restored\":2}\n",
                       ""}));
    EXPECT_TRUE(std::filesystem::exists(root / "var/log/a.log"));
    EXPECT_TRUE(std::filesystem::exists(root / "var/log/c.log"));
    EXPECT_EQ(SystemData::manifest(root.string(), SystemData::quarantineRoot()).size(), 1u);
}

// A batch whose items all came back is gone, folders of their paths and all, so that the
// uninstaller, which refuses while the system quarantine holds what its list does not show,
// goes on; a batch left by an older restore (empty folders only) holds nothing either.
TEST_F(SysHelperProgram, RestoringLeavesNoEmptyBatchBehind) {
    namespace fs = std::filesystem;
    put("/var/log/a.log");
    put("/var/cache/tool/deep/blob");
    ASSERT_EQ(run({"quarantine", stamp, "/var/log/a.log", "/var/cache/tool/deep/blob"}).status, 0);
    const std::string quarantineRoot = root.string() + SystemData::quarantineRoot();
    const fs::path batch = quarantineRoot + "/" + stamp;

    // Restoring one of two items clears the folders that led to it, var/log here, but has to keep
    // the batch, which still holds the blob. The last restore then removes the batch itself.
    EXPECT_EQ(run({"restore", stamp, "/var/log/a.log"}), (Outcome{0, "{\"restored\":true}\n", ""}));
    EXPECT_FALSE(fs::exists(batch / "var/log"));
    EXPECT_TRUE(Uninstaller::systemQuarantineHoldsItems(quarantineRoot));
    EXPECT_EQ(run({"restore-all"}), (Outcome{0, "{\"failed\":[],\"restored\":1}\n", ""}));
    EXPECT_TRUE(fs::exists(root / "var/cache/tool/deep/blob"));
    EXPECT_FALSE(fs::exists(batch));
    EXPECT_FALSE(Uninstaller::systemQuarantineHoldsItems(quarantineRoot));

    // Puts back a batch made of nothing but empty folders, which must not count as holding items.
    // A single symbolic link added to it does count.
    fs::create_directories(batch / "var/cache/old/empty");
    EXPECT_FALSE(Uninstaller::systemQuarantineHoldsItems(quarantineRoot));
    fs::create_symlink("/etc/passwd", batch / "var/cache/old/link");
    EXPECT_TRUE(Uninstaller::systemQuarantineHoldsItems(quarantineRoot));
}

TEST_F(SysHelperProgram, ANameThatIsNotUTF8IsRestoredAndRestoredAllByteForByte) {
    // The byte 0xFF cannot occur in valid UTF-8, so this name breaks if it is treated as ordinary
    // text on its way through the reply or the stored record.
    const std::string bad = "/var/cache/bad\xFF";
    put(bad + "/blob");
    const Outcome moved = run({"quarantine", stamp, bad});
    ASSERT_EQ(moved.status, 0) << moved;
    // The reply names the item so that it can be found again.
    EXPECT_EQ(
        JSONValue::parse(moved.output).decode<std::vector<SystemHelperService::MoveResult>>(),
        (std::vector<SystemHelperService::MoveResult>{{.path = bad, .movedTo = quarantined(bad)}}));
    EXPECT_EQ(run({"restore", stamp, bad}), (Outcome{0, "{\"restored\":true}\n", ""}));
    EXPECT_TRUE(std::filesystem::exists(root / (bad.substr(1) + "/blob")));

    // The second round covers another route. Restore was handed the name as an argument, while
    // restore-all gets no name and has to bring back the exact bytes from what the quarantine
    // recorded.
    ASSERT_EQ(run({"quarantine", stamp, bad}).status, 0);
    EXPECT_EQ(run({"restore-all"}), (Outcome{0, "{\"failed\":[],\"restored\":1}\n", ""}));
    EXPECT_TRUE(std::filesystem::exists(root / (bad.substr(1) + "/blob")));
}

TEST_F(SysHelperProgram, EmptyingFreesWhatTheQuarantineHeld) {
    EXPECT_EQ(run({"empty-quarantine"}), (Outcome{0, "{\"emptied_bytes\":0}\n", ""}));
    put("/var/log/a.log", 8192);
    ASSERT_EQ(run({"quarantine", stamp, "/var/log/a.log"}).status, 0);
    // The amount is taken from the manifest before emptying, so the test compares the helper's
    // report with its own record and does not assume how much space 8,192 bytes take on disk.
    const auto entries = SystemData::manifest(root.string(), SystemData::quarantineRoot());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(run({"empty-quarantine"}),
              (Outcome{0, "{\"emptied_bytes\":" + std::to_string(entries[0].bytes) + "}\n", ""}));
    // Emptying removes the quarantine folder as well, not just the batches in it.
    EXPECT_FALSE(std::filesystem::exists(root.string() + SystemData::quarantineRoot()));
}

TEST_F(SysHelperProgram, AnIncompleteEmptyingFailsAndKeepsWhatStayedListed) {
    std::string why;
    const auto volume =
        orvane::testing::TestVolume::make(orvane::testing::TestVolume::Kind::ext4, why);
    // A volume cannot be made everywhere; the reason is given as the text of the skip.
    if (!volume) {
        GTEST_SKIP() << why;
    }
    // From here the helper works on the volume. The fixture's put and quarantined still refer to
    // the scratch folder, so the paths below are built by hand.
    systemRoot = volume->mountPoint();
    writeFile(systemRoot + "/var/log/kept.log", "kept");
    writeFile(systemRoot + "/var/log/gone.log", "gone");
    ASSERT_EQ(run({"quarantine", stamp, "/var/log/kept.log", "/var/log/gone.log"}).status, 0);
    // Not even root may delete an immutable file.
    const std::string kept =
        systemRoot + SystemData::quarantineRoot() + "/" + stamp + "/var/log/kept.log";
    // Kept open to the end of the test, because the same descriptor is used later to clear the
    // flag.
    const int descriptor = ::open(kept.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    int flags = 0;
    ASSERT_EQ(::ioctl(descriptor, FS_IOC_GETFLAGS, &flags), 0);
    // The flags are read first and one bit is added, so that those the file system had already set
    // are written back unchanged.
    flags |= FS_IMMUTABLE_FL;
    ASSERT_EQ(::ioctl(descriptor, FS_IOC_SETFLAGS, &flags), 0);

    // Of the two files gone.log can be deleted and kept.log cannot. The run must report failure,
    // and the manifest must go on listing exactly the file that is still there, so that it is not
    // lost from view.
    EXPECT_EQ(run({"empty-quarantine"}),
              (Outcome{1, "", "the system quarantine could not be emptied completely\n"}));
    const auto left = SystemData::manifest(systemRoot, SystemData::quarantineRoot());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].original, "/var/log/kept.log");

    // Makes the file deletable again, leaving its other flags as they were read.
    flags &= ~FS_IMMUTABLE_FL;
    EXPECT_EQ(::ioctl(descriptor, FS_IOC_SETFLAGS, &flags), 0);
    ::close(descriptor);
}

TEST_F(SysHelperProgram, SnapshotsAreLeftToTheToolThatMadeThem) {
    const std::string timeMachine = "a snapshot is deleted with the tool that made it, such as "
                                    "Timeshift or snapper\n";
    EXPECT_EQ(run({"delete-snapshot", "com.apple.TimeMachine.2024-01-02-030405.local"}),
              (Outcome{1, "", timeMachine}));
    // Timeshift's and snapper's snapshots are theirs to delete: the helper names the command.
    EXPECT_EQ(run({"delete-snapshot", "2026-12-14_10-00-01"}),
              (Outcome{1, "",
                       "this snapshot was created by Timeshift, which deletes it on its own "
                       "schedule; delete it sooner in Timeshift (sudo timeshift --delete "
                       "--snapshot '2026-12-14_10-00-01')\n"}));
    // The number in the suggested command comes from the path: "home/.snapshots/7/snapshot"
    // becomes "snapper delete 7".
    EXPECT_EQ(run({"delete-snapshot", "home/.snapshots/7/snapshot"}),
              (Outcome{1, "",
                       "this snapshot was created by snapper, whose cleanup deletes it on its "
                       "own schedule; delete it sooner with snapper (sudo snapper delete 7, with "
                       "-c and the configuration's name for a subvolume other than the root)\n"}));
    // Not even a tool of the right name that lies below the root is run for it.
    for (const char* tool : {"usr/bin/tmutil", "usr/bin/timeshift", "usr/bin/snapper"}) {
        writeFile(root / tool, "#!/bin/sh\ntouch \"$(dirname \"$0\")/../../ran\"\n", true);
    }
    for (const char* name :
         {"com.apple.TimeMachine.2024-01-02-030405", "2026-12-14_10-00-01", "42"}) {
        EXPECT_EQ(run({"delete-snapshot", name}).status, 1) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(root / "ran"));
}

// The package manager empties its own download folder: the helper runs exactly "apt-get
// clean" and says what lay there before and after, whatever the tool's status.
TEST_F(SysHelperProgram, PackageDownloadsAreCleanedByThePackageManagersOwnCommand) {
    put("/var/cache/apt/archives/vim_9.0_amd64.deb", 8192);
    put("/var/cache/apt/archives/git_2.39_amd64.deb", 4096);
    put("/var/cache/apt/archives/partial/curl_7.88_amd64.deb", 4096);
    put("/var/cache/apt/archives/lock", 0);
    // No apt-get lies below the root yet. The helper must say so with a status of its own, and the
    // downloads stay in place for the next run to count.
    EXPECT_EQ(run({"clean-package-downloads"}), (Outcome{70, "", "could not run apt-get\n"}));

    // Like the real tool, it removes the package files and keeps its lock.
    writeFile(root / "usr/bin/apt-get",
              "#!/bin/sh\n"
              "here=$(dirname \"$0\")/../..\n"
              "printf '%s|' \"$@\" > \"$here/argv\"\n"
              "rm -f \"$here\"/var/cache/apt/archives/*.deb "
              "\"$here\"/var/cache/apt/archives/partial/*\n",
              true);
    // Before the run there are 8192 + 4096 + 4096 = 16384 bytes in three files, the one in partial
    // included. The lock lies in the same folder but is not counted, or the number of files would
    // be four.
    EXPECT_EQ(run({"clean-package-downloads"}),
              (Outcome{0,
                       "{\"after\":{\"bytes\":0,\"files\":0},\"before\":{\"bytes\":16384,"
                       "\"files\":3},\"status\":0}\n",
                       ""}));
    // The script prints a bar after each argument, so this text means exactly one argument,
    // "clean", and no added options.
    EXPECT_EQ(readText(root / "argv"), "clean|");
    EXPECT_TRUE(std::filesystem::exists(root / "var/cache/apt/archives/lock"));

    put("/var/cache/apt/archives/vim_9.0_amd64.deb", 8192);
    writeFile(root / "usr/bin/apt-get",
              "#!/bin/sh\necho 'Reading package lists...'\n"
              "echo 'E: Could not get lock /var/cache/apt/archives/lock' >&2\nexit 100\n",
              true);
    // A failing tool gives status 1, but the report is still printed with the tool's own status of
    // 100 and equal counts before and after. The error text carries what the tool wrote to its
    // error stream and leaves out its ordinary output.
    EXPECT_EQ(run({"clean-package-downloads"}),
              (Outcome{1,
                       "{\"after\":{\"bytes\":8192,\"files\":1},\"before\":{\"bytes\":8192,"
                       "\"files\":1},\"status\":100}\n",
                       "apt-get clean failed: E: Could not get lock "
                       "/var/cache/apt/archives/lock\n"}));
}

TEST_F(SysHelperProgram, ServeAnswersTheClientOnTheSocketBelowTheRoot) {
    installServiceManager();
    put("/etc/systemd/system/vendor-agent.service");
    // The folder for the socket has to exist before the helper starts; without it serve ends with
    // status 71, as the last test shows.
    root.makeFolder("run/kestrin");
    const std::string socket = root.string() + SystemHelperService::socketPath();
    platform::ChildProcess helper = serving();
    const auto answer = firstAnswer(helper, socket);
    ASSERT_TRUE(answer) << "the helper did not answer";
    EXPECT_EQ(answer->version, SystemHelperService::protocolVersion);

    const auto moved = SystemHelperService::send(
        {.cmd = "quarantine",
         .stamp = stamp,
         .paths = std::vector<std::string>{"/etc/systemd/system/vendor-agent.service"}},
        socket, 30, true);
    // Each level is optional or may be empty, so it is asserted before the next line reads through
    // it.
    ASSERT_TRUE(moved);
    ASSERT_TRUE(moved->moved);
    ASSERT_EQ(moved->moved->size(), 1u);
    EXPECT_EQ(moved->moved->front().movedTo,
              quarantined("/etc/systemd/system/vendor-agent.service"));
    // The same line as for the verb on the command line: a request over the socket also stops the
    // service before its unit file is moved.
    EXPECT_EQ(serviceManagerLog(), "stop -- vendor-agent.service present\n");
    // The helper would go on serving, so the test ends it.
    helper.kill();
}

// The service manager stops the helper with SIGTERM: it ends with status 0 and takes its
// socket with it, and so it does on an interrupt or a hang-up.
TEST_F(SysHelperProgram, AStopSignalEndsServeWithStatus0AndRemovesTheSocket) {
    root.makeFolder("run/kestrin");
    const std::string socket = root.string() + SystemHelperService::socketPath();
    // Each signal gets a new helper on the same socket path, so a socket left behind by one round
    // would also be in the way of the next.
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        platform::ChildProcess helper = serving();
        // The signal is sent only after the helper has answered. Sent earlier, it could arrive
        // before the socket exists, and the check that the socket is removed would prove nothing.
        ASSERT_TRUE(firstAnswer(helper, socket)) << "the helper did not answer";

        ASSERT_EQ(::kill(helper.pid(), signal), 0);
        helper.waitFor(60s);
        // Requires a normal exit with status 0, which differs from being ended by the signal
        // itself.
        EXPECT_EQ(helper.termination(), platform::Termination::exited(0));
        EXPECT_FALSE(std::filesystem::exists(socket));
    }
}

// The drive behind "/" is found by the helper and asked as root, for users who may not open
// it: as a verb and on the socket, where the caller names no device.
TEST_F(SysHelperProgram, DriveHealthAsksTheStartupDriveItFindsItself) {
    // The files from here on form a chain. The mount at "/" has device number 8:2, the link of
    // that name under sys/dev/block leads to sda2, the partition file marks that as a partition,
    // and the folder above it is the drive, sda.
    writeFile(root / "proc/self/mountinfo", "22 1 8:2 / / rw - ext4 /dev/sda2 rw\n");
    writeFile(root / "sys/devices/pci0/ata1/sda/sda2/partition", "2\n");
    writeFile(root / "sys/block/sda/removable", "0\n");
    std::filesystem::create_directories(root / "sys/dev/block");
    // The target is relative to the link's own folder: two levels up from sys/dev/block is sys, so
    // it resolves inside the scratch root and not on the real system.
    std::filesystem::create_symlink("../../devices/pci0/ata1/sda/sda2", root / "sys/dev/block/8:2");
    // Stands in for the drive tool: it logs its arguments and reports a rotation rate of 0 and a
    // passed status. The tests expect these to come back as a solid-state drive with the verdict
    // "verified".
    writeFile(root / "usr/sbin/smartctl",
              "#!/bin/sh\n"
              "echo \"$*\" >> \"$(dirname \"$0\")/../../smartctl.log\"\n"
              "echo '{\"device\":{\"name\":\"/dev/sda\"},\"rotation_rate\":0,"
              "\"smart_status\":{\"passed\":true}}'\n",
              true);

    const auto outcome = run({"drive-health"});
    ASSERT_EQ(outcome.status, 0) << outcome;
    const auto report = JSONValue::parse(outcome.output);
    EXPECT_EQ(report.optionalMember<std::string>("verdict"), "verified");
    EXPECT_EQ(report.optionalMember<std::string>("device"), "sda");
    // Asked about the whole drive /dev/sda and not the partition sda2. This is read before the
    // service is queried, because the script appends a line for each call and the text would no
    // longer match.
    EXPECT_EQ(readText(root / "smartctl.log"), "--json --all /dev/sda\n");

    root.makeFolder("run/kestrin");
    const std::string socket = root.string() + SystemHelperService::socketPath();
    platform::ChildProcess helper = serving();
    ASSERT_TRUE(firstAnswer(helper, socket)) << "the helper did not answer";
    const auto answer = SystemHelperService::askDriveHealth(socket, true);
    ASSERT_TRUE(answer);
    // The answer tells a refusal of the user apart from a missing report, so both are checked
    // before the report is read.
    EXPECT_FALSE(answer->refusedThisUser);
    ASSERT_TRUE(answer->report);
    EXPECT_EQ(answer->report->optionalMember<std::string>("verdict"), "verified");
    EXPECT_EQ(answer->report->optionalMember<bool>("isSolidState"), true);

    // Unlike scan, which nobody may run, this verb is refused for lack of rights.
    EXPECT_EQ(runAsNobody({"drive-health"}).status, 77) << "a verb for root alone";
}

// Serve has to end by itself here, since run waits for it. The reason is carried by the status
// alone: both output streams are expected to be empty, and 71 keeps this apart from the 77 given
// to a user who is not root.
TEST_F(SysHelperProgram, ServeEndsWith71WhenItsSocketCannotBeMade) {
    // No folder for the socket below this root.
    EXPECT_EQ(run({"serve"}), (Outcome{71, "", ""}));
}

} // namespace
} // namespace orvane
