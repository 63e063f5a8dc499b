// The model's side of the system helper against the real helper: System Data scans, moves to
// the system quarantine and back through the service or through pkexec, the system
// quarantine's actions, and installing and removing the service.

#include "OrvaneApp/Model/Cleanup/CleanupRemovals.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/ActionGate.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Model/SystemHelper/SystemHelperText.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "SystemHelperModelSupport.hpp"

#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

using Mode = FakePkexec::Mode;
// Expected sentences name the quarantine by this root alone, without the fixture's system root in
// front, because that is how the model words it to the user. The same value goes to
// SystemData::manifest, where the system root is a separate argument.
const std::string& quarantineRoot = SystemData::quarantineRoot();

// An entry of the system quarantine that its manifest does not hold.
SystemData::QuarantinedEntry entryOf(const std::string& original) {
    // Only the stamp and the original path are filled in. That is enough for the tests that use
    // it, since their runs end at the audit log or at a dismissed prompt, before the helper
    // program could look the entry up.
    SystemData::QuarantinedEntry entry;
    entry.stamp = "20260102-030405";
    entry.original = original;
    return entry;
}

// Also used with a count of 0, which is the message expected when the helper ran but refused every
// path.
std::string movedLine(std::size_t count) {
    return SystemHelperText::moved(count, quarantineRoot);
}

// The full round trip with the service present. The service has to be answering before the model
// opens, because the state check made on opening is what sets sysHelperInstalled, and that decides
// between the socket and pkexec for what follows.
TEST_F(SystemHelperModelTest, SystemDataMovesIntoTheServicesQuarantineAndBack) {
    const ServingHelper helper(socket(), systemRoot());
    writeSystemFile("/var/log/old.log", 4096);
    openedModel();
    settle();
    EXPECT_TRUE(model().quarantine().sysHelperInstalled());

    // adminProposal sets needsAdmin, and that flag sends the path to the helper instead of having
    // it moved with the user's own rights.
    model().removals().quarantineReviewed({adminProposal("/var/log/old.log")});
    settle();
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::cleanup), movedLine(1));
    EXPECT_FALSE(existsInSystem("/var/log/old.log"));
    ASSERT_EQ(model().quarantine().systemQuarantine().size(), 1U);
    const auto entry = model().quarantine().systemQuarantine().front();
    EXPECT_EQ(entry.original, "/var/log/old.log");
    // The stamp is worked out again from the clock after the move, so this holds only while
    // nothing advances the fixture's clock in between.
    EXPECT_EQ(entry.stamp, SystemHelperText::stamp(fixture.clock.now()));
    EXPECT_TRUE(pkexec.calls().empty()) << "the service needs no password";
    const auto moves = audited("system-quarantine");
    // One action writes two audit entries, one before the helper is asked and one with the result.
    // The log comes back newest first, so index 0 is the result and index 1 the start.
    ASSERT_EQ(moves.size(), 2U);
    EXPECT_EQ(moves[0].outcome, AuditOutcome::succeeded);
    EXPECT_EQ(moves[0].detail, "1 of 1 moved by the administrator helper");
    EXPECT_EQ(moves[1].outcome, AuditOutcome::started);

    model().quarantine().restoreSystemItem(entry);
    // Checked before settle(): the gate, the busy row and the activity text must be set by the
    // call itself, so that no second action can begin while the helper run is still queued.
    EXPECT_TRUE(model().actionGate().working());
    EXPECT_EQ(model().quarantine().systemQuarantineBusy(), entry.id());
    EXPECT_EQ(model().actionGate().activity(), "Putting \u201cold.log\u201d back");
    settle();
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::quarantine), "Restored /var/log/old.log.");
    EXPECT_TRUE(existsInSystem("/var/log/old.log"));
    // The size shows that the file itself came back, all 4096 bytes of it, and not merely an empty
    // file at the same path.
    EXPECT_EQ(std::filesystem::file_size(systemRoot() + "/var/log/old.log"), 4096U);
    EXPECT_TRUE(model().quarantine().systemQuarantine().empty());
    EXPECT_FALSE(model().actionGate().working());
    EXPECT_FALSE(model().quarantine().systemQuarantineBusy());
    const auto restores = audited("system-restore");
    ASSERT_EQ(restores.size(), 2U);
    EXPECT_EQ(restores[0].outcome, AuditOutcome::succeeded);
}

// No ServingHelper is made here, so nothing listens on the socket and each privileged step becomes
// a pkexec call. The fake records the arguments and then runs the real helper program, so the
// files really move.
TEST_F(SystemHelperModelTest, WithoutTheServiceTheProgramRunsAsRootThroughPkexec) {
    writeSystemFile("/var/log/a.log", 100);
    openedModel();
    settle();
    EXPECT_FALSE(model().quarantine().sysHelperInstalled());
    const auto before = pkexec.calls().size();

    // gone.log was never written. The helper answers path by path, so one refusal leaves the other
    // move standing: the message counts 1, and the refused path appears in the details and as a
    // problem on its own row.
    model().removals().quarantineReviewed(
        {adminProposal("/var/log/a.log"), adminProposal("/var/log/gone.log")});
    settle();
    const auto calls = pkexec.calls();
    ASSERT_EQ(calls.size(), before + 1);
    // Both paths travel in a single argument vector under one stamp, which means a single password
    // prompt for the whole selection.
    EXPECT_EQ(calls.back(), (std::vector<std::string>{KESTRIN_SYSHELPER_EXECUTABLE, "quarantine",
                                                      SystemHelperText::stamp(fixture.clock.now()),
                                                      "/var/log/a.log", "/var/log/gone.log"}));
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::cleanup), movedLine(1));
    EXPECT_EQ(model().outcomes().detailsOf(ActionArea::cleanup),
              std::vector<std::string>{
                  SystemHelperText::refusedLine("/var/log/gone.log", "the item no longer exists")});
    EXPECT_EQ(model().removals().rowProblems().at("/var/log/gone.log"),
              "the item no longer exists");
    // A path that moved must leave no problem behind, or its row would show an error for something
    // that succeeded.
    EXPECT_FALSE(model().removals().rowProblems().contains("/var/log/a.log"));
    ASSERT_EQ(model().quarantine().systemQuarantine().size(), 1U);

    // Put back through the prompt too.
    model().quarantine().restoreSystemItem(model().quarantine().systemQuarantine().front());
    settle();
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::quarantine), "Restored /var/log/a.log.");
    EXPECT_TRUE(existsInSystem("/var/log/a.log"));
}

// 501 is the smallest count that needs a second request. None of the files exist, so every path is
// refused and the test also covers a move that ends with nothing moved.
TEST_F(SystemHelperModelTest, AMoveOfMoreThan500PathsIsSentInRequestsOf500) {
    openedModel();
    settle();
    std::vector<CleanupProposal> proposals;
    for (int index = 0; index < 501; ++index) {
        proposals.push_back(adminProposal("/var/log/missing-" + std::to_string(index)));
    }
    const auto before = pkexec.calls().size();
    model().removals().quarantineReviewed(proposals);
    settle();
    const auto calls = pkexec.calls();
    ASSERT_EQ(calls.size(), before + 2);
    EXPECT_EQ(calls[before].size(), 503U); // the program, the verb, the stamp, 500 paths
    // The rest of the split: the program, the verb, the stamp and the one path left over, 501 -
    // 500 = 1.
    EXPECT_EQ(calls[before + 1].size(), 4U);
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::cleanup), movedLine(0));
    // Refusals from both requests are gathered into one list, a line for each path.
    EXPECT_EQ(model().outcomes().detailsOf(ActionArea::cleanup).size(), 501U);
    const auto moves = audited("system-quarantine");
    // The audit log describes the move as a whole and not each request, so two requests still give
    // one start and one result. With 0 of 501 moved, the result counts as refused.
    ASSERT_EQ(moves.size(), 2U);
    EXPECT_EQ(moves[0].outcome, AuditOutcome::refused);
    EXPECT_EQ(moves[0].detail, "0 of 501 moved by the administrator helper");
    // The start entry names only the first five paths, which keeps a move of hundreds of items to
    // a short target.
    EXPECT_EQ(moves[1].target, "/var/log/missing-0, /var/log/missing-1, /var/log/missing-2, "
                               "/var/log/missing-3, /var/log/missing-4");
}

// Files and snapshots are separate helper runs, each with a prompt of its own. Dismissing the
// first does not cancel the second, hence two more pkexec calls. The move supplies the message,
// while the snapshot's failure goes into the details under its name.
TEST_F(SystemHelperModelTest, ADismissedPromptMovesNothingAndSnapshotsStillAsk) {
    writeSystemFile("/var/log/a.log", 100);
    openedModel();
    settle();
    pkexec.setMode(Mode::dismiss);
    const auto before = pkexec.calls().size();
    model().removals().quarantineReviewed(
        {adminProposal("/var/log/a.log"),
         adminProposal("/.snapshot/com.apple.TimeMachine.x.local")});
    settle();
    EXPECT_EQ(pkexec.calls().size(), before + 2);
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::cleanup),
              "Cancelled at the administrator prompt.");
    EXPECT_EQ(model().outcomes().detailsOf(ActionArea::cleanup),
              std::vector<std::string>{"Snapshot com.apple.TimeMachine.x.local: Cancelled at the "
                                       "administrator prompt."});
    EXPECT_EQ(model().removals().rowProblems().at("/var/log/a.log"),
              "Cancelled at the administrator prompt.");
    EXPECT_EQ(model().removals().rowProblems().at("/.snapshot/com.apple.TimeMachine.x.local"),
              "Cancelled at the administrator prompt.");
    EXPECT_TRUE(existsInSystem("/var/log/a.log"));
    // Only the "started" entry: a failed helper run writes no closing one.
    EXPECT_EQ(audited("system-quarantine").size(), 1U);
}

// The rule tested here is that an action run as root must first be written to the audit log. If
// that entry cannot be written, the action stops before any prompt appears.
TEST_F(SystemHelperModelTest, WithoutAnAuditLogNothingIsMovedOrAsked) {
    writeSystemFile("/var/log/a.log", 100);
    openedModel();
    settle();
    const auto before = pkexec.calls().size();
    // The table is dropped only after the model has opened and settled, so opening works as usual
    // and just the later audit writes fail.
    model().db()->executeScript("DROP TABLE audit;");
    model().removals().quarantineReviewed(
        {adminProposal("/var/log/a.log"),
         adminProposal("/.snapshot/com.apple.TimeMachine.x.local")});
    settle();
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::cleanup),
              "The audit log is unavailable, so nothing was moved.");
    EXPECT_EQ(pkexec.calls().size(), before);
    EXPECT_TRUE(existsInSystem("/var/log/a.log"));

    // The system quarantine's actions stop before the helper too, and free the row.
    const auto entry = entryOf("/var/log/a.log");
    model().quarantine().purgeSystemItem(entry);
    // There is no settle() before this check: the refusal comes from the call itself, before any
    // work is queued, and the busy mark and the gate must already be free again.
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::quarantine),
              "The audit log is unavailable, so nothing was deleted.");
    EXPECT_FALSE(model().quarantine().systemQuarantineBusy());
    EXPECT_FALSE(model().actionGate().working());
    model().quarantine().restoreSystemItem(entry);
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::quarantine),
              "The audit log is unavailable, so nothing was restored.");

    // Installing the helper runs nothing as root either, and leaves the settings alone.
    pkexec.setMode(Mode::succeed);
    // With the fake set to succeed, an installation that went ahead would leave a recorded call
    // and could look like a success. The settle() below gives a wrongly queued run time to show up
    // in the call count.
    model().quarantine().installSysHelper(false);
    EXPECT_EQ(model().outcomes().lastActionMessage(), SystemHelperText::auditUnavailableForInstall);
    EXPECT_FALSE(model().quarantine().helperBusy());
    settle();
    EXPECT_EQ(pkexec.calls().size(), before);
    // Declining is remembered for installations that were tried and failed. One stopped by the
    // audit log was never tried, so the setting must stay false.
    EXPECT_FALSE(model().settings().systemHelperDeclined);
}

// Emptying works on the entries the model listed when the user confirmed, not on whatever the
// quarantine holds once the work runs. The test holds the work back, adds an entry meanwhile and
// checks that it survives.
TEST_F(SystemHelperModelTest, EmptyingDeletesExactlyTheEntriesTheUserSaw) {
    const ServingHelper helper(socket(), systemRoot());
    writeSystemFile("/var/log/a.log", 1000);
    writeSystemFile("/var/log/b.log", 2000);
    writeSystemFile("/var/log/late.log", 3000);
    openedModel();
    settle();
    model().removals().quarantineReviewed(
        {adminProposal("/var/log/a.log"), adminProposal("/var/log/b.log")});
    settle();
    ASSERT_EQ(model().quarantine().systemQuarantine().size(), 2U);
    // Added up from the entries instead of from 1000 and 2000, so the test does not depend on how
    // the helper measures a file's size.
    std::int64_t total = 0;
    for (const auto& entry : model().quarantine().systemQuarantine()) {
        total += entry.bytes;
    }

    // Must come before the call to empty: work handed to the held pool waits until release(),
    // which opens the gap in which late.log can arrive.
    model().setStorageWorkPool(&held.pool);
    model().quarantine().emptySystemQuarantine();
    // While everything is being emptied the busy mark is "*" and not the id of one entry.
    EXPECT_EQ(model().quarantine().systemQuarantineBusy(), "*");
    // Moved in after the user confirmed: not part of what was confirmed.
    const auto late = SystemHelperService::handle(
        {.cmd = "quarantine",
         .stamp = "20260102-030405",
         .paths = std::vector<std::string>{"/var/log/late.log"}},
        systemRoot(), 0, SystemHelperService::Actions::under(systemRoot()));
    ASSERT_TRUE(late.ok);
    // Released only after late.log is in the manifest. The other way round, the emptying could
    // finish first and the test would prove nothing.
    held.release();
    settle();

    EXPECT_EQ(model().outcomes().messageOf(ActionArea::quarantine),
              SystemHelperText::emptied(total));
    ASSERT_EQ(manifest().size(), 1U);
    EXPECT_EQ(manifest().front().original, "/var/log/late.log");
    // The model's list must be read again after emptying; just clearing it would hide late.log,
    // which is still in the quarantine.
    EXPECT_EQ(model().quarantine().systemQuarantine(), manifest());
    const auto empties = audited("system-quarantine-empty");
    ASSERT_EQ(empties.size(), 2U);
    EXPECT_EQ(empties[1].detail, "2 items: /var/log/a.log, /var/log/b.log");
    EXPECT_EQ(empties[1].bytes, total);
    EXPECT_EQ(empties[0].outcome, AuditOutcome::succeeded);
    EXPECT_EQ(empties[0].bytes, total);
}

// Both entries go to one helper run, so the user gives the password once however many entries
// there are. The count starts from before because the move above has already used pkexec.
TEST_F(SystemHelperModelTest, EmptyingWithoutTheServiceAsksOnceForEveryEntry) {
    writeSystemFile("/var/log/a.log", 1000);
    writeSystemFile("/var/log/b.log", 2000);
    openedModel();
    settle();
    model().removals().quarantineReviewed(
        {adminProposal("/var/log/a.log"), adminProposal("/var/log/b.log")});
    settle();
    ASSERT_EQ(model().quarantine().systemQuarantine().size(), 2U);
    const auto before = pkexec.calls().size();
    model().quarantine().emptyAllQuarantines();
    settle();
    EXPECT_EQ(pkexec.calls().size(), before + 1);
    EXPECT_TRUE(manifest().empty());
    EXPECT_TRUE(model().quarantine().systemQuarantine().empty());
    EXPECT_FALSE(existsInSystem("/var/log/a.log"));
}

// The fake exits with 126 without starting the helper, so it does not matter that the entry is in
// no manifest. Unlike a failed move, a failed restore does write a closing audit entry, which is
// why two are expected.
TEST_F(SystemHelperModelTest, AFailedPutBackIsReportedAndAudited) {
    openedModel();
    settle();
    pkexec.setMode(Mode::dismiss);
    const auto entry = entryOf("/var/log/a.log");
    model().quarantine().restoreSystemItem(entry);
    settle();
    EXPECT_EQ(model().outcomes().messageOf(ActionArea::quarantine),
              "Could not restore /var/log/a.log: Cancelled at the administrator prompt.");
    const auto restores = audited("system-restore");
    ASSERT_EQ(restores.size(), 2U);
    EXPECT_EQ(restores[0].outcome, AuditOutcome::failed);
    EXPECT_EQ(restores[0].detail, "Cancelled at the administrator prompt.");
    EXPECT_FALSE(model().quarantine().systemQuarantineBusy());
}

// With onboarding unfinished the model neither installs the service nor asks for a password. It
// still measures System Data with the user's own rights, and the audit entry records that with
// "administrator: false".
TEST_F(SystemHelperModelTest, TheStateCheckScansAsTheUserWhenNoServiceIsDue) {
    writeSystemFile("/var/log/big.log", 2 * mebibyte);
    openedModel();
    settle();
    EXPECT_FALSE(model().quarantine().sysHelperInstalled());
    EXPECT_FALSE(index().systemScanRunning());
    EXPECT_FALSE(index().systemScannedAsAdmin());
    EXPECT_TRUE(pkexec.calls().empty()) << "onboarding is not completed: nothing is installed";
    const auto scans = audited("system-data-scan");
    ASSERT_EQ(scans.size(), 1U);
    EXPECT_EQ(scans[0].detail,
              std::to_string(index().systemItems().size()) + " items, administrator: false");
    EXPECT_FALSE(index().systemItems().empty());
}

// The fake prompt reports success without running the script, so the ServingHelper plays the
// service that the script would have started. It begins after the model has opened, so the first
// check finds no service and the installation is what discovers it.
TEST_F(SystemHelperModelTest, InstallingRunsTheScriptThenFindsTheService) {
    openedModel();
    settle();
    pkexec.setMode(Mode::succeed);
    std::optional<ServingHelper> helper;
    helper.emplace(socket(), systemRoot());
    model().quarantine().installSysHelper(false);
    EXPECT_TRUE(model().quarantine().helperBusy());
    model().quarantine().installSysHelper(false); // ignored while one runs
    settle();
    const auto calls = pkexec.calls();
    ASSERT_EQ(calls.size(), 1U);
    // With "sh -c", the argument after the command becomes $0, so "kestrin" is the name the shell
    // uses for itself and not a parameter of the script. A single recorded call also proves that
    // the second request was ignored.
    EXPECT_EQ(calls[0],
              (std::vector<std::string>{
                  "/bin/sh", "-c",
                  SystemHelperService::installCommand(KESTRIN_SYSHELPER_EXECUTABLE), "kestrin"}));
    EXPECT_EQ(model().outcomes().lastActionMessage(), SystemHelperText::installed);
    EXPECT_TRUE(model().quarantine().sysHelperInstalled());
    EXPECT_FALSE(model().quarantine().helperBusy());
    EXPECT_FALSE(model().settings().systemHelperDeclined);
    // Finding the service leads to a new scan, this time through it, which replaces the one made
    // as the user on opening.
    EXPECT_TRUE(index().systemScannedAsAdmin());
    const auto installs = audited("system-helper-install");
    ASSERT_EQ(installs.size(), 2U);
    EXPECT_EQ(installs[0].outcome, AuditOutcome::succeeded);

    // Destroying the helper stops its thread and waits for it to end, so the socket no longer
    // answers when the model looks again after the removal.
    helper.reset(); // the removal script stops it
    model().quarantine().removeSysHelper();
    settle();
    EXPECT_EQ(pkexec.calls().back(),
              (std::vector<std::string>{"/bin/sh", "-c", SystemHelperService::uninstallCommand(),
                                        "kestrin"}));
    EXPECT_EQ(model().outcomes().lastActionMessage(), SystemHelperText::removal(std::nullopt));
    EXPECT_FALSE(model().quarantine().sysHelperInstalled());
    // Removing the service counts as declining it; otherwise the automatic installation would put
    // it back.
    EXPECT_TRUE(model().settings().systemHelperDeclined);
    EXPECT_EQ(audited("system-helper-remove").front().outcome, AuditOutcome::succeeded);
}

// A script that fails is not final at once: the model keeps probing the socket in case the service
// answers after all. Only when the probes are used up does it report the script's own error, "it
// broke".
TEST_F(SystemHelperModelTest, AnInstallationThatNeverAnswersFailsAfterItsProbes) {
    openedModel();
    settle();
    pkexec.setMode(Mode::fail);
    model().quarantine().installSysHelper(false);
    // Each round lets the current probe finish, checks that the installation is still going, and
    // moves the clock 0.25 s so that the next probe falls due. The settle() after the loop runs
    // the last one.
    for (int probe = 0; probe < QuarantineModel::installProbes; ++probe) {
        settle();
        EXPECT_TRUE(model().quarantine().helperBusy()) << probe;
        fixture.clock.advance(0.25);
    }
    settle();
    EXPECT_FALSE(model().quarantine().helperBusy());
    EXPECT_EQ(model().outcomes().lastActionMessage(), SystemHelperText::notInstalled("it broke"));
    EXPECT_TRUE(model().settings().systemHelperDeclined);
    EXPECT_EQ(audited("system-helper-install").front().outcome, AuditOutcome::failed);
}

// A dismissed prompt means the script never ran, so there is nothing to probe for. The clock is
// not advanced here, which shows that the failure does not wait for the pauses.
TEST_F(SystemHelperModelTest, ADismissedInstallationFailsAtOnce) {
    openedModel();
    settle();
    pkexec.setMode(Mode::dismiss);
    model().quarantine().installSysHelper(false);
    settle();
    EXPECT_FALSE(model().quarantine().helperBusy());
    EXPECT_EQ(model().outcomes().lastActionMessage(),
              "The System Data helper was not installed: cancelled at the administrator prompt "
              "You can install it under Settings \u203a System helper.");
    EXPECT_TRUE(model().settings().systemHelperDeclined);
}

// An installation the user asked for that fails is told as a failure, in a sentence of its own
// whatever way the prompt failed, never in the system's words for a failed start.
TEST_F(SystemHelperModelTest, AFailedInstallationTheUserAskedForIsToldAsAFailure) {
    openedModel();
    settle();
    struct Case {
        Mode mode;
        bool promptRuns;
        std::string reason;
    };
    // The last case takes away the fake's execute permission, so pkexec exists but cannot be
    // started; its mode then plays no part, because the script never reads it.
    const Case cases[] = {
        {Mode::dismiss, true, SystemHelperText::cancelledReason},
        {Mode::refuse, true, "Not authorized"},
        {Mode::fail, true, "it broke"},
        {Mode::succeed, false, SystemHelperText::administratorPromptNotStarted},
    };
    for (const auto& [mode, promptRuns, reason] : cases) {
        SCOPED_TRACE(reason);
        pkexec.setMode(mode);
        // Set in every round, so each case states its own permissions and does not inherit those
        // of the case before.
        std::filesystem::permissions(pkexec.program(),
                                     std::filesystem::perms(promptRuns ? 0755 : 0644));
        // From the second round on, systemHelperDeclined is already true. The setting holds back
        // only the automatic attempt, so an installation the user asks for must still go ahead.
        model().quarantine().installSysHelper(false);
        settleInstallation();
        // Stops the test if the installation is still running, because the next round's request
        // would be ignored and its checks would read the old outcome.
        ASSERT_FALSE(model().quarantine().helperBusy());
        const LastAction* told = model().outcomes().lastActions().of(ActionArea::general);
        ASSERT_NE(told, nullptr);
        EXPECT_TRUE(told->failed());
        EXPECT_EQ(told->message, SystemHelperText::notInstalled(reason));
        EXPECT_FALSE(model().quarantine().sysHelperInstalled());
        EXPECT_TRUE(model().settings().systemHelperDeclined);
        EXPECT_EQ(audited("system-helper-install").front().outcome, AuditOutcome::failed);
    }
}

// Without the administrator prompt, the installation the user asks for fails with a sentence
// that says so.
TEST_F(SystemHelperModelTest, WithoutTheAdministratorPromptAnInstallationSaysSo) {
    // Assigning adjustServices replaces the function set by the fixture's constructor, so the
    // system root and the helper program have to be given again. It must happen before
    // openedModel(), which builds the model from these services.
    fixture.adjustServices = [this](AppModelServices& services) {
        services.systemRoot = systemRoot();
        services.bundledSysHelper = KESTRIN_SYSHELPER_EXECUTABLE;
        services.sysHelper = AppModelServices::SysHelperAccess{socket(), fixture.folder.path() /
                                                                             "nowhere" / "pkexec"};
    };
    openedModel();
    settle();
    model().quarantine().installSysHelper(false);
    // One settle() without moving the clock is enough: with no prompt program there is no script
    // to wait for and no probing.
    settle();
    const std::string sentence =
        SystemHelperText::notInstalled(SystemHelperText::noAdministratorPrompt);
    EXPECT_EQ(model().outcomes().lastActionMessage(), sentence);
    ASSERT_NE(model().outcomes().lastActions().of(ActionArea::general), nullptr);
    EXPECT_TRUE(model().outcomes().lastActions().of(ActionArea::general)->failed());
    EXPECT_EQ(sentence, "The System Data helper was not installed: The administrator prompt "
                        "(pkexec) is not installed. You can install it under Settings \u203a "
                        "System helper.");
}

// The installation the application attempts by itself once onboarding is done is never made
// without the administrator prompt: it could only fail, and the user did not ask for it.
class AutomaticHelperInstall : public SystemHelperModelTest {
protected:
    // Starts with or without the prompt, then finishes onboarding; returns how many
    // installation entries the audit log gained.
    std::size_t finishOnboarding(bool withPrompt) {
        fixture.adjustServices = [this, withPrompt](AppModelServices& services) {
            services.systemRoot = systemRoot();
            services.bundledSysHelper = KESTRIN_SYSHELPER_EXECUTABLE;
            services.sysHelper = AppModelServices::SysHelperAccess{
                socket(),
                withPrompt ? pkexec.program() : fixture.folder.path() / "nowhere" / "pkexec"};
        };
        // Large enough to appear in the scan, so that expectNothingTold() can require a list that
        // is not empty.
        writeSystemFile("/var/log/big.log", 2 * mebibyte);
        openedModel();
        settle();
        // The model opens with onboarding unfinished and the entries are counted then. Only
        // afterwards is the setting turned on and the state checked again, so any gain comes from
        // the automatic attempt alone.
        const auto before = audited("system-helper-install").size();
        model().mutateSettings([](AppSettings& settings) { settings.onboardingCompleted = true; });
        model().quarantine().refreshSysHelperState();
        settle();
        return audited("system-helper-install").size() - before;
    }
    // Silence covers both the general area's last action and the last message. The scan must still
    // have found items, since doing without the service is no reason to leave System Data
    // unmeasured.
    void expectNothingTold() {
        EXPECT_EQ(model().outcomes().lastActions().of(ActionArea::general), nullptr);
        EXPECT_FALSE(model().outcomes().lastActionMessage());
        EXPECT_FALSE(model().quarantine().helperBusy());
        EXPECT_FALSE(index().systemItems().empty()) << "System Data is still measured";
    }
};

TEST_F(AutomaticHelperInstall, WithoutThePromptNothingIsAttempted) {
    EXPECT_EQ(finishOnboarding(false), 0U);
    expectNothingTold();
    // Nothing was attempted, so nothing was declined. Setting the flag here would block the
    // automatic installation for good, even after pkexec is installed.
    EXPECT_FALSE(model().settings().systemHelperDeclined) << "tried again once pkexec is there";
}

// With the prompt there, the attempt is made; when the user dismisses the prompt or pkexec
// refuses, nothing is told: Settings › System helper shows the helper as not installed and
// offers it, and it is not attempted again by itself.
class FailedAutomaticHelperInstall : public AutomaticHelperInstall,
                                     public ::testing::WithParamInterface<Mode> {};

TEST_P(FailedAutomaticHelperInstall, TellsNothing) {
    pkexec.setMode(GetParam());
    finishOnboarding(true);
    // finishOnboarding() does not move the clock, so an installation still waiting between probes
    // is carried to its end here.
    settleInstallation();
    EXPECT_FALSE(model().quarantine().sysHelperInstalled());
    EXPECT_TRUE(model().settings().systemHelperDeclined);
    expectNothingTold();
    const auto installs = audited("system-helper-install");
    ASSERT_EQ(installs.size(), 2U);
    EXPECT_EQ(installs.front().outcome, AuditOutcome::failed);

    // The same state check that started the first attempt is made again. With the setting now true
    // it must not bring up another prompt.
    const auto asked = pkexec.calls().size();
    model().quarantine().refreshSysHelperState();
    settle();
    EXPECT_EQ(pkexec.calls().size(), asked) << "declined: not attempted again";
}

// The fake exits with 126 for one mode and 127 for the other, and in neither does the installation
// script run. Both must lead to the same silent result.
INSTANTIATE_TEST_SUITE_P(DismissedOrRefused, FailedAutomaticHelperInstall,
                         ::testing::Values(Mode::dismiss, Mode::refuse));

TEST(SystemHelperText, Sentences) {
    // The edge cases matter most. A missing reason drops the colon while an empty one keeps it, a
    // total of -5 is shown as 0 B, and six paths are cut to five. The stamp is checked only by
    // length: 8 digits, a hyphen and 6 digits make 15, as in 20260102-030405.
    const std::pair<std::string, std::string> cases[] = {
        {SystemHelperText::moved(1, "/q"), "1 system item moved to the system quarantine (/q)."},
        {SystemHelperText::moved(2, "/q"), "2 system items moved to the system quarantine (/q)."},
        {SystemHelperText::moveTarget({"/a", "/b", "/c", "/d", "/e", "/f"}), "/a, /b, /c, /d, /e"},
        {SystemHelperText::moveStarted(3), "3 items via the administrator helper"},
        {SystemHelperText::moveStarted(1), "1 item via the administrator helper"},
        {SystemHelperText::scanDetail(4, true), "4 items, administrator: true"},
        {SystemHelperText::notInstalled(std::nullopt),
         "The System Data helper was not installed. You can install it under Settings \u203a "
         "System helper."},
        {SystemHelperText::notInstalled(""),
         "The System Data helper was not installed:  You can install it under Settings \u203a "
         "System helper."},
        {SystemHelperText::removal("no"), "The helper could not be removed: no"},
        {SystemHelperText::purged("/var/log/a", 15'000'000'000),
         "Deleted /var/log/a for good (about " + Format::bytes(15'000'000'000) + ")."},
        {SystemHelperText::emptied(-5), "The system quarantine was emptied (about 0 B)."},
        {SystemHelperText::deletingPermanently("/var/log/a.log"),
         "Deleting \u201ca.log\u201d permanently"},
        {SystemHelperText::emptyStarted({}), "0 items"},
        {SystemHelperText::stamp(Date(0)).size() == 15 ? "ok" : "bad", "ok"},
    };
    for (const auto& [made, expected] : cases) {
        EXPECT_EQ(made, expected);
    }
}

} // namespace
} // namespace orvane::testing
