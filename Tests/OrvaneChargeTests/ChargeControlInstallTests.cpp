/*
 * Checks installing and removing the charge daemon: the shell scripts the manager builds, the
 * refusals that come before them and the audit rows each attempt leaves. The tests drive a manager
 * from the fixture, whose recording runner either returns at once or, once a test sets its action,
 * throws or runs the script with a harmless systemctl. The bundled and installed daemons are small
 * shell scripts that stand for a probe answer or an exit status. Because the fixture takes the
 * daemon's digest when manager() is called, a test must write the bundled daemon first. The last
 * test leaves the manager out and runs the administrator runner against a substitute pkexec.
 */
#include "ChargeControlFixture.hpp"
#include "OrvaneCharge/ChargeControlError.hpp"
#include "OrvaneCharge/PrivilegedShellRunner.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace orvane {
namespace {

using testing::ChargeControlFixture;
using Rows = std::vector<std::vector<std::string>>;

// Both the target column of the audit rows and the file name of the installed daemon.
constexpr const char* label = "ltd.vorn.kestrin.charged";
// Has the length of a SHA-256 in hex but matches none of the daemons written here, so it serves
// both as fixed text for the exact script and as a wrong digest.
const std::string digest(64, 'a');

// Builds a daemon body that prints one JSON probe answer. The members go in after a trailing
// comma, so they must not be empty, and they sit inside single quotes for the shell, so they must
// not contain an apostrophe.
std::string probeWith(const std::string& members) {
    return R"(echo '{"version":2,"model":"Mac16,12","percent":64,"adapter_keys":false,)"
           R"("charging_inhibited":0,"adapter_on":1,"keys":{},)" +
           members + "}'";
}

void makeExecutable(const std::filesystem::path& path, const std::string& body) {
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the contents are on disk before
    // the mode changes and the file can be run straight away.
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
}

// Runs the script with /bin/sh as this user, with a systemctl stand-in first on PATH, and
// fails as the administrator runner does, with the first line of its error output.
void runWithStubbedSystemctl(const ChargeControlFixture& fixture, const std::string& script) {
    // Everything is placed under the fixture's temporary folder, whose path is put in plain single
    // quotes below and so must hold no apostrophe itself.
    const auto bin = fixture.folder.path() / "bin";
    const auto file = fixture.folder.path() / "script.sh";
    const auto errors = fixture.folder.path() / "errors";
    // Exits 0 for any arguments, so the disable, daemon-reload and enable steps pass without
    // touching the machine's services.
    makeExecutable(bin / "systemctl", "exit 0");
    std::ofstream(file) << script;
    // Only PATH is changed, with the substitute in front; the other tools the script calls, such
    // as install, sha256sum and rm, are the real ones.
    const std::string command = "PATH='" + bin.string() + "':$PATH /bin/sh '" + file.string() +
                                "' 2>'" + errors.string() + "'";
    // Any nonzero status counts as failure. Only the first line of the error output reaches the
    // exception, so a message the script must deliver has to be printed before other errors.
    if (std::system(command.c_str()) != 0) {
        std::ifstream errorFile(errors);
        std::string text;
        std::getline(errorFile, text);
        throw ChargeControlError("Administrator command failed: " + text);
    }
}

TEST(ChargeControlInstall, ScriptsAreExact) {
    ChargeControlFixture fixture;
    // The apostrophe in the bundled path forces the quoting to show: inside single quotes it must
    // come out as '\'' in the install command.
    fixture.paths = ChargeControlPaths::standard("/opt/O'Brien/kestrin-charged");
    ChargeControlManager::Settings settings;
    settings.daemonDigest = digest;
    const auto manager = fixture.manager(true, settings);
    const std::string unit = "[Unit]\nDescription=Kestrin charge limit service\n\n[Service]\n"
                             "ExecStart=\"/usr/local/libexec/kestrin/ltd.vorn.kestrin.charged\"\n"
                             "Restart=always\nStandardOutput=null\n"
                             "StandardError=append:/var/log/kestrin-charged.log\n\n"
                             "[Install]\nWantedBy=multi-user.target\n";
    EXPECT_EQ(manager.launchdPlistXML(), unit);
    // The order matters under set -e: the daemon is copied, the copy is hashed, and only then is
    // the unit written and enabled. On a mismatch the copy is deleted before the script exits, so
    // no unit points at it. Reading from standard input makes sha256sum print the digest, two
    // spaces and a dash, whatever the path. The doubled braces are fmt's escape for the shell's
    // single ones.
    EXPECT_EQ(
        manager.installCommand(),
        fmt::format(
            "set -e; systemctl disable --now ltd.vorn.kestrin.charged.service 2>/dev/null || "
            "true; mkdir -p '/usr/local/libexec/kestrin' '/var/lib/kestrin'; install -d -o {} "
            "-g {} -m 755 '/var/lib/kestrin/shared'; install -o root -g root -m 755 "
            "'/opt/O'\\''Brien/kestrin-charged' "
            "'/usr/local/libexec/kestrin/ltd.vorn.kestrin.charged'; [ \"$(sha256sum < "
            "'/usr/local/libexec/kestrin/ltd.vorn.kestrin.charged')\" = '{}  -' ] || {{ rm -f "
            "'/usr/local/libexec/kestrin/ltd.vorn.kestrin.charged'; echo 'kestrin-charged: "
            "the copied daemon does not match its recorded digest' >&2; exit 1; }}; printf "
            "'%s' '{}' > '/etc/systemd/system/ltd.vorn.kestrin.charged.service'; chown "
            "root:root '/etc/systemd/system/ltd.vorn.kestrin.charged.service'; chmod 644 "
            "'/etc/systemd/system/ltd.vorn.kestrin.charged.service'; systemctl daemon-reload; "
            "systemctl enable --now ltd.vorn.kestrin.charged.service",
            ::getuid(), ::getgid(), digest, unit));
    // There is no set -e here, so the explicit exit 1 is what keeps rm from running after a failed
    // release. The -e test skips the release when no daemon is installed, which lets removal be
    // repeated.
    EXPECT_EQ(manager.uninstallCommand(),
              "systemctl disable --now ltd.vorn.kestrin.charged.service 2>/dev/null || true; if [ "
              "-e '/usr/local/libexec/kestrin/ltd.vorn.kestrin.charged' ] && ! "
              "'/usr/local/libexec/kestrin/ltd.vorn.kestrin.charged' release 2>/dev/null; then "
              "echo 'kestrin-charged: releasing the charge limit failed' >&2; exit 1; fi; rm -f "
              "'/etc/systemd/system/ltd.vorn.kestrin.charged.service' "
              "'/usr/local/libexec/kestrin/ltd.vorn.kestrin.charged' "
              "'/var/lib/kestrin/charge-status.json' '/var/lib/kestrin/native-limit'");
}

// The digest is the one recorded when the daemon was built, never one taken from whatever
// lies beside the front end when installing begins: without it nothing is installed.
TEST(ChargeControlInstall, WithoutARecordedDigestNothingIsInstalled) {
    ChargeControlFixture fixture;
    fixture.writeDaemon(probeWith(R"("charging_keys":true)"));
    // Built directly because the fixture's manager() would fill in a missing digest from the
    // bundled file.
    const ChargeControlManager manager(fixture.paths, fixture.runner, fixture.audit, true, true,
                                       [&] { return Date(fixture.time); });
    // With no digest the script compares against two spaces and a dash alone, which real sha256sum
    // output cannot equal, so the script would also reject the copy if it were run.
    EXPECT_NE(manager.installCommand().find("= '  -' ]"), std::string::npos);
    try {
        // Opt-in, a fresh grant and a working probe are all given, leaving the missing digest as
        // the reason for refusal.
        manager.install(true, fixture.grant(std::string(ChargeControlManager::installScope)));
        FAIL() << "installed without a recorded digest";
    } catch (const ChargeControlError& error) {
        EXPECT_STREQ(error.what(),
                     "The charge daemon beside Kestrin is not the one this build made, so it was "
                     "not installed. Reinstall Kestrin and try again.");
    }
    // The refusal comes before the administrator prompt, not from the script.
    EXPECT_TRUE(fixture.runner->calls.empty());
}

// One row of the install table: what the probe says, whether the user opted in, and what must
// follow.
struct InstallCase {
    const char* name;
    std::string probeMembers; // empty: no probe at all
    bool optIn;
    // Empty when the install must succeed; it also decides whether the runner is expected to be
    // called.
    std::optional<std::string> error;
    // The full audit log expected, oldest first: a single refused row, or started followed by
    // succeeded.
    Rows rows;
};

TEST(ChargeControlInstall, InstallRefusalsAndOutcomes) {
    const std::string conflictMessage =
        "AlDente already controls charging on this computer. Remove it first; two limiters "
        "would "
        "fight over the same controller register.";
    const std::string noProbe = "The charge-control component could not query the battery's charge "
                                "controls on this computer.";
    const std::string unverified = "Charge control has not been verified on this computer model. "
                                   "Enable the experimental opt-in to install it anyway.";
    // A conflict refuses even with the opt-in, while an unverified model is refused only without
    // it. The system's own limit needs neither charging keys nor the opt-in. The audit detail may
    // be shorter than the message shown to the user, so both are listed.
    const InstallCase cases[] = {
        {"conflict even with opt-in",
         R"("charging_keys":true,"conflict":"AlDente")",
         true,
         conflictMessage,
         {{"charge-daemon-install", "refused", label, "AlDente is installed"}}},
        {"unsupported", "", false, noProbe, {{"charge-daemon-install", "refused", label, noProbe}}},
        {"unverified without opt-in",
         R"("charging_keys":true,"model":"Mac1,1")",
         false,
         unverified,
         {{"charge-daemon-install", "refused", label, "hardware not verified, opt-in missing"}}},
        {"unverified with opt-in",
         R"("charging_keys":true,"model":"Mac1,1")",
         true,
         std::nullopt,
         {{"charge-daemon-install", "started", label, ""},
          {"charge-daemon-install", "succeeded", label, ""}}},
        {"system limit needs no opt-in",
         R"("charging_keys":false,"mechanism":"native","native":{"supported":true,"enabled":false,"limit":100,"limits":[80]})",
         false,
         std::nullopt,
         {{"charge-daemon-install", "started", label, ""},
          {"charge-daemon-install", "succeeded", label, ""}}},
    };
    for (const auto& c : cases) {
        ChargeControlFixture fixture;
        if (!c.probeMembers.empty()) {
            // A case that names its own model replaces the default one.
            std::string body = probeWith(c.probeMembers);
            // Two model members in one JSON object would leave it to the parser which one counts.
            if (c.probeMembers.find("\"model\"") != std::string::npos) {
                // The 19 characters are the whole default member with its comma: 7 for the quoted
                // key, 1 for the colon, 10 for the quoted value and 1 for the comma. Changing the
                // default model in probeWith means changing this text and length too, or find
                // returns npos and replace throws.
                body.replace(body.find(R"("model":"Mac16,12",)"), 19, "");
            }
            fixture.writeDaemon(body);
        }
        try {
            // The manager is made after the daemon is written so that its digest matches. The
            // runner has no action here, so success means only that the runner returned without
            // throwing.
            fixture.manager().install(c.optIn, fixture.grant("charge-daemon:install"));
            EXPECT_FALSE(c.error) << c.name;
        } catch (const ChargeControlError& error) {
            // If success was expected, the empty optional differs from the message, so an
            // unexpected exception fails the case as well.
            EXPECT_EQ(c.error, std::optional<std::string>(error.what())) << c.name;
        }
        EXPECT_EQ(fixture.auditRows(), c.rows) << c.name;
        EXPECT_EQ(fixture.runner->calls.size(), c.error ? 0u : 1u) << c.name;
    }
}

TEST(ChargeControlInstall, UnconfirmedChangesAreRefusedBeforeAnything) {
    ChargeControlFixture fixture;
    // No daemon has been written, yet the errors below speak of confirmation, so the grant is
    // checked before the probe can refuse.
    const auto manager = fixture.manager();
    try {
        // The scope is right, but the grant is dated 301 seconds before the fixture's clock and
        // counts as expired.
        manager.install(true, fixture.grant("charge-daemon:install", -301));
        FAIL();
    } catch (const ChargeControlError& error) {
        EXPECT_STREQ(error.what(), "Installation was not confirmed.");
    }
    try {
        // This grant is fresh but was given for installing; it must not carry over to removal.
        manager.uninstall(fixture.grant("charge-daemon:install"));
        FAIL();
    } catch (const ChargeControlError& error) {
        EXPECT_STREQ(error.what(), "Removal was not confirmed.");
    }
    // Both causes share one detail text, so the log does not tell an expired grant from a
    // mismatched one.
    const std::string detail = "authorization missing, mismatched or expired";
    EXPECT_EQ(fixture.auditRows(), (Rows{{"charge-daemon-install", "refused", label, detail},
                                         {"charge-daemon-uninstall", "refused", label, detail}}));
    EXPECT_TRUE(fixture.runner->calls.empty());
}

TEST(ChargeControlInstall, RunnerErrorReachesTheCallerAfterAFailedEntry) {
    ChargeControlFixture fixture;
    fixture.writeDaemon(probeWith(R"("charging_keys":true)"));
    // The recording runner notes the call before it runs the action, so the prompt can still be
    // read below although this throws.
    fixture.runner->action = [](const std::string&) {
        throw ChargeControlError("Cancelled at the administrator prompt.");
    };
    EXPECT_THROW(fixture.manager().install(false, fixture.grant("charge-daemon:install")),
                 ChargeControlError);
    // The started row is written before the runner is called, and the failed row carries the
    // runner's own message.
    EXPECT_EQ(fixture.auditRows(), (Rows{{"charge-daemon-install", "started", label, ""},
                                         {"charge-daemon-install", "failed", label,
                                          "Cancelled at the administrator prompt."}}));
    EXPECT_EQ(fixture.runner->calls.at(0).second,
              "Kestrin wants to install its charge-limit service. It runs as root to pause "
              "charging at your chosen level.");
}

TEST(ChargeControlInstall, RemovalReleasesDeletesAndKeepsWhatItShould) {
    ChargeControlFixture fixture;
    // The apostrophe checks that the removal script quotes the path in the existence test, the
    // release call and the rm.
    fixture.paths.installedDaemon = fixture.folder.path() / "O'Brien" / label;
    const auto released = fixture.folder.path() / "released";
    // Leaves its mark only when called with release as first argument, which proves that the
    // script ran the daemon before deleting it.
    makeExecutable(fixture.paths.installedDaemon,
                   "[ \"$1\" = release ] && touch '" + released.string() + "'");
    for (const auto& path :
         {fixture.paths.launchDaemonPlist, fixture.paths.statusFile,
          fixture.paths.statusFile.parent_path() / "native-limit", fixture.paths.logFile}) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "x";
    }
    const auto manager = fixture.manager();
    // Leaves a config file behind, without which the check that removal deletes it would prove
    // nothing.
    manager.setLimit(80, false, fixture.grant("charge-limit:80"));
    fixture.runner->action = [&fixture](const std::string& script) {
        runWithStubbedSystemctl(fixture, script);
    };
    manager.uninstall(fixture.grant("charge-daemon:uninstall"));
    EXPECT_TRUE(std::filesystem::exists(released));
    // The config file is not among the files the removal script deletes, so uninstall has to
    // remove it itself.
    for (const auto& path :
         {fixture.paths.launchDaemonPlist, fixture.paths.installedDaemon, fixture.paths.statusFile,
          fixture.paths.configFile(), fixture.paths.statusFile.parent_path() / "native-limit"}) {
        EXPECT_FALSE(std::filesystem::exists(path)) << path;
    }
    // The log and the config directory outlive the service.
    EXPECT_TRUE(std::filesystem::exists(fixture.paths.logFile));
    EXPECT_TRUE(std::filesystem::exists(fixture.paths.configDirectory));
    const Rows rows = fixture.auditRows();
    // Only the last two rows are compared, since setLimit used the same audit log earlier.
    EXPECT_EQ(Rows(rows.end() - 2, rows.end()),
              (Rows{{"charge-daemon-uninstall", "started", label, ""},
                    {"charge-daemon-uninstall", "reverted", label, "normal charging restored"}}));

    // With nothing installed the same removal succeeds again.
    EXPECT_NO_THROW(manager.uninstall(fixture.grant("charge-daemon:uninstall")));
}

TEST(ChargeControlInstall, FailedReleaseKeepsTheFilesAndSaysChargingMayBeHeld) {
    ChargeControlFixture fixture;
    // Fails for release as for anything else, so the script stops before its rm and the runner's
    // action throws.
    makeExecutable(fixture.paths.installedDaemon, "exit 5");
    const auto manager = fixture.manager();
    manager.setLimit(80, false, fixture.grant("charge-limit:80"));
    fixture.runner->action = [&fixture](const std::string& script) {
        runWithStubbedSystemctl(fixture, script);
    };
    try {
        manager.uninstall(fixture.grant("charge-daemon:uninstall"));
        FAIL();
    } catch (const ChargeControlError& error) {
        // The user must learn that the limit could still be in force, not just that a command
        // failed.
        EXPECT_NE(std::string(error.what()).find("charging may still be held"), std::string::npos);
    }
    // The daemon has to stay because it is what a later attempt would call to release the limit;
    // the config file is likewise removed only after the script succeeds.
    EXPECT_TRUE(std::filesystem::exists(fixture.paths.installedDaemon));
    EXPECT_TRUE(std::filesystem::exists(fixture.paths.configFile()));
    EXPECT_EQ(fixture.auditRows().back().at(1), "failed");
}

// The whole install script, run as root against a temporary tree with systemctl stubbed:
// the daemon is copied from a folder whose name holds an apostrophe and checked against its
// digest, and the unit reaches its file byte for byte.
TEST(ChargeControlInstall, InstallScriptCopiesChecksAndWritesTheUnit) {
    // Both install -o root and chown fail for an ordinary user, which would stop the script under
    // set -e.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the script sets root ownership";
    }
    ChargeControlFixture fixture;
    fixture.paths.bundledDaemon = fixture.folder.path() / "O'Brien app" / "kestrin-charged";
    // Double quotes matter to the unit rather than the shell: ExecStart wraps the path in them, so
    // those inside must be escaped.
    fixture.paths.installedDaemon = fixture.folder.path() / "libexec \"x\"" / label;
    makeExecutable(fixture.paths.bundledDaemon, "exit 0");
    // The script creates the folders for the daemon, status file and config, but not the unit's,
    // and the redirection would fail without it.
    std::filesystem::create_directories(fixture.paths.launchDaemonPlist.parent_path());
    const auto manager = fixture.manager();
    runWithStubbedSystemctl(fixture, manager.installCommand());
    std::ifstream unit(fixture.paths.launchDaemonPlist);
    // Holds because printf is given the unit as an argument to %s, which leaves backslashes and
    // percent signs as they are.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(unit), {}), manager.launchdPlistXML());
    EXPECT_TRUE(std::filesystem::exists(fixture.paths.installedDaemon));
    EXPECT_TRUE(std::filesystem::is_directory(fixture.paths.configDirectory));
    EXPECT_TRUE(std::filesystem::is_directory(fixture.paths.statusFile.parent_path()));
    EXPECT_NE(manager.launchdPlistXML().find("libexec \\\"x\\\""), std::string::npos);

    ChargeControlManager::Settings settings;
    settings.daemonDigest = digest; // not the daemon's
    // Clears the first run's copy, so a daemon found at the end could only come from the second
    // run.
    std::filesystem::remove(fixture.paths.installedDaemon);
    try {
        // Building the command does not compare digests, so the mismatch is found by the script
        // itself once it has made the copy.
        runWithStubbedSystemctl(fixture, fixture.manager(true, settings).installCommand());
        FAIL();
    } catch (const ChargeControlError& error) {
        EXPECT_STREQ(error.what(), "Administrator command failed: kestrin-charged: the copied "
                                   "daemon does not match its recorded digest");
    }
    EXPECT_FALSE(std::filesystem::exists(fixture.paths.installedDaemon));
}

TEST(ChargeControlInstall, AdministratorRunnerMapsPkexecOutcomes) {
    ChargeControlFixture fixture;
    const auto pkexec = fixture.folder.path() / "pkexec";
    const auto ran = fixture.folder.path() / "ran";
    // Runs its arguments as the current user, so the script's exit status and error output pass
    // through as if from pkexec.
    makeExecutable(pkexec, "exec \"$@\"");
    PrivilegedShellRunner runner(pkexec);
    // The quotes and the trailing backslash in the prompt must not disturb the command that is
    // run.
    EXPECT_NO_THROW(runner.runAsAdministrator("touch '" + ran.string() + "'", "Go \"now\" \\"));
    EXPECT_TRUE(std::filesystem::exists(ran));

    // pkexec exits with 126 when the user dismisses the dialog, hence the separate message.
    // Otherwise the error output is trimmed and appended, and it may be empty. The byte written as
    // \377 is never valid UTF-8, and then the whole text is dropped, including the readable part.
    const std::pair<std::string, std::string> failures[] = {
        {"exit 126", "Cancelled at the administrator prompt."},
        {"printf '  boom\\n' >&2; exit 1", "Administrator command failed: boom"},
        {"exit 3", "Administrator command failed: "},
        {"printf '\\377 bad' >&2; exit 1", "Administrator command failed: "},
    };
    for (const auto& [script, message] : failures) {
        try {
            runner.runAsAdministrator(script, "prompt");
            // Unlike FAIL, this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << script;
        } catch (const ChargeControlError& error) {
            EXPECT_EQ(error.what(), message);
        }
    }
    // A pkexec that does not exist must end in an exception, not pass for a completed command; its
    // type is left open.
    EXPECT_THROW(PrivilegedShellRunner(fixture.folder.path() / "missing")
                     .runAsAdministrator("true", "prompt"),
                 std::exception);
}

} // namespace
} // namespace orvane
