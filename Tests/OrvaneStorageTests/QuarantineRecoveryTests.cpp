/*
 * Checks that a quarantine, restore, purge or permanent deletion cut off part way is settled or
 * reported at the next start, with the files and their journal rows in agreement. A forked child
 * works on a real temporary folder and database and ends itself at a chosen system call; the
 * parent then opens the same database and runs recovery. The two share only what is on disk and
 * the child's exit code. Order matters: the parent forks with its database closed, the child arms
 * its calls just before the step under test, and the parent opens the database once the child has
 * ended.
 */
#include "QuarantineTestSupport.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane {
namespace {

using platform::SystemFiles::entryExists;
using testing::QuarantineFixture;

// Where a forked child ends: at the n-th call (from 1) of a rename, an unlink or a folder's
// flush made after it was armed, before the call or right after it.
struct CrashPoint {
    enum class Call { rename, unlink, fsync };
    Call call = Call::rename;
    int number = 1;
    // False stops with the call never made; true stops with its effect on disk but none of the
    // code after it run.
    bool after = false;
};

// Calls that end the process at a chosen point once armed, as a crash would.
struct CrashingCalls {
    CrashPoint point;
    bool armed = false;
    int seen = 0;

    // The lambdas in the returned table capture `this`, so this object must outlive the executor
    // that uses them. In the child it does: it sits on the stack until `_exit`.
    std::shared_ptr<platform::EntryCalls> make() {
        auto entries = std::make_shared<platform::EntryCalls>(platform::EntryCalls::real());
        // The real functions are copied out before their slots are overwritten, and each lambda
        // holds its own copy. Calling through `entries` instead would make a wrapper call itself
        // without end.
        const auto rename = entries->renameExclusive;
        const auto unlink = entries->unlinkat;
        entries->renameExclusive = [this, rename](int a, const char* b, int c, const char* d) {
            return around(CrashPoint::Call::rename, [&] { return rename(a, b, c, d); });
        };
        entries->unlinkat = [this, unlink](int a, const char* b, int c) {
            return around(CrashPoint::Call::unlink, [&] { return unlink(a, b, c); });
        };
        const auto fsync = entries->fsync;
        entries->fsync = [this, fsync](int fd) {
            return around(CrashPoint::Call::fsync, [&] { return fsync(fd); });
        };
        return entries;
    }

    template <typename Call> int around(CrashPoint::Call kind, const Call& call) {
        // The order of the conditions makes `seen` advance only for armed calls of the chosen
        // kind. With {rename, 2, true}, the first armed rename sets `seen` to 1 and passes
        // through, an unlink changes nothing, and the second rename sets it to 2, runs, and then
        // ends the process.
        const bool here = armed && kind == point.call && ++seen == point.number;
        // `_exit` runs no destructors and no exit handlers, so nothing gets to close the database
        // or tidy up in an orderly way.
        if (here && !point.after) {
            ::_exit(0);
        }
        const int result = call();
        if (here) {
            ::_exit(0);
        }
        return result;
    }
};

// Runs `body` in a forked child with its own database connection, armed calls and executor;
// the child ends at the crash point. True when it did; false when the body ran to its end
// without reaching it. Fails the test when the child ends in any other way.
bool crashedInChild(QuarantineFixture& fixture, CrashPoint point,
                    const std::function<void(QuarantineFixture&, CrashingCalls&)>& body) {
    // Tells a finished body from a crash, which exits with 0; another code, or a signal, fails the
    // test.
    constexpr int pointNeverReached = 7;
    const pid_t child = ::fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
        CrashingCalls calls{point};
        CleanupExecutorOptions options;
        options.entries = calls.make();
        fixture.open(options);
        body(fixture, calls);
        ::_exit(pointNeverReached);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    EXPECT_TRUE(code == 0 || code == pointNeverReached) << "the child ended with " << code;
    return code == 0;
}

// As above, for a point the body is known to reach.
void crashInChild(QuarantineFixture& fixture, CrashPoint point,
                  const std::function<void(QuarantineFixture&, CrashingCalls&)>& body) {
    ASSERT_TRUE(crashedInChild(fixture, point, body)) << "the child did not reach its crash point";
}

class QuarantineRecoveryTest : public ::testing::Test {
protected:
    // Built closed, so that no database connection is open in the parent at the moment of the
    // fork.
    QuarantineFixture fixture{false};

    // After the crash: opens the database in this process and runs recovery.
    RecoveryReport recover() {
        fixture.open();
        return fixture.executor->recoverInterrupted();
    }

    // Asks for every state, so a row counts whatever recovery made of it. Needs an open executor;
    // `at(0)` throws if there is no row.
    QuarantinedItem onlyRow() {
        const auto rows = fixture.executor->items(
            std::vector<QuarantineState>(allQuarantineStates.begin(), allQuarantineStates.end()));
        EXPECT_EQ(rows.size(), 1u);
        return rows.at(0);
    }

    // The item is in exactly one place, the one its row names.
    void expectExactlyOnePlace(const std::string& original, bool inQuarantine) {
        const QuarantinedItem row = onlyRow();
        const std::string stored =
            (fixture.paths.quarantine() / row.batchID / row.storedName).string();
        // Two booleans that differ mean one place holds the item: both present would be a
        // duplicate, both absent a loss.
        EXPECT_NE(entryExists(original), entryExists(stored));
        EXPECT_EQ(entryExists(stored), inQuarantine);
        const bool rowSaysQuarantine =
            row.state == QuarantineState::committed || row.state == QuarantineState::purging;
        EXPECT_EQ(rowSaysQuarantine, inQuarantine) << rawValue(row.state);
    }

    static void quarantine(QuarantineFixture& f, const std::string& path) { f.quarantineOne(path); }
};

TEST_F(QuarantineRecoveryTest, ACleanJournalNeedsNothing) {
    const RecoveryReport report = recover();
    EXPECT_TRUE(report.isClean());
    EXPECT_TRUE(report.unaccounted.empty());
    EXPECT_TRUE(fixture.auditTrail("recovery").empty());
}

TEST_F(QuarantineRecoveryTest, AMoveInterruptedBeforeTheRenameIsRolledBack) {
    const std::string item = fixture.makeFile("misc/item");
    // The row is already journalled when the rename is about to run, so recovery finds a row whose
    // item never moved and can close it as rolled back.
    crashInChild(fixture, {CrashPoint::Call::rename, 1, false},
                 [&](QuarantineFixture& f, CrashingCalls& calls) {
                     calls.armed = true;
                     quarantine(f, item);
                 });
    const RecoveryReport report = recover();
    EXPECT_EQ(report, (RecoveryReport{.rolledBack = 1}));
    expectExactlyOnePlace(item, false);
    EXPECT_EQ(onlyRow().state, QuarantineState::rolledBack);
    EXPECT_EQ(onlyRow().error, "interrupted before the move");
    EXPECT_EQ(
        fixture.auditTrail("recovery"),
        (std::vector<std::string>{"reverted|" + item + "|Interrupted before anything was moved"}));
}

TEST_F(QuarantineRecoveryTest, AMoveInterruptedAfterTheRenameIsCommitted) {
    const std::string item = fixture.makeFolder("misc/tree");
    fixture.makeFile("misc/tree/leaf");
    // The tree is already in the quarantine but its row is not yet settled. Recovery goes by where
    // the item is and brings the row up to date, without moving anything back.
    crashInChild(fixture, {CrashPoint::Call::rename, 1, true},
                 [&](QuarantineFixture& f, CrashingCalls& calls) {
                     calls.armed = true;
                     quarantine(f, item);
                 });
    EXPECT_EQ(recover(), (RecoveryReport{.completed = 1}));
    expectExactlyOnePlace(item, true);
    // Settled once: a second start finds nothing to do.
    EXPECT_TRUE(fixture.executor->recoverInterrupted().isClean());
}

TEST_F(QuarantineRecoveryTest, ARestoreInterruptedOnEitherSideOfItsRename) {
    for (const bool after : {false, true}) {
        QuarantineFixture local(false);
        const std::string item = local.makeFile("docs/Report.pdf");
        crashInChild(local, {CrashPoint::Call::rename, 1, after},
                     [&](QuarantineFixture& f, CrashingCalls& calls) {
                         // Done unarmed, so rename number 1 is the restore's own and not the one
                         // that put the item in the quarantine.
                         const std::int64_t id = f.quarantineOne(item);
                         calls.armed = true;
                         f.executor->restore({id}, f.confirmRestore({id}));
                     });
        local.open();
        EXPECT_EQ(local.executor->recoverInterrupted(), (RecoveryReport{.restoreResolved = 1}));
        const auto rows = local.executor->items(
            {QuarantineState::committed, QuarantineState::restored, QuarantineState::restoring});
        ASSERT_EQ(rows.size(), 1u);
        // The item's place decides: before the rename it is still stored, so the row goes back to
        // committed; after it, the row becomes restored.
        EXPECT_EQ(rows[0].state, after ? QuarantineState::restored : QuarantineState::committed);
        // The intended path was journalled ahead of the rename, and it stays on the row even when
        // that goes back to committed.
        EXPECT_EQ(rows[0].restoredPath, item);
        const std::string stored =
            (local.paths.quarantine() / rows[0].batchID / rows[0].storedName).string();
        EXPECT_NE(entryExists(item), entryExists(stored));
        EXPECT_EQ(entryExists(item), after);
    }
}

TEST_F(QuarantineRecoveryTest, ARestoringRowWhoseItemIsNowhereFails) {
    const std::string item = fixture.makeFile("docs/lost");
    crashInChild(fixture, {CrashPoint::Call::rename, 1, true},
                 [&](QuarantineFixture& f, CrashingCalls& calls) {
                     const std::int64_t id = f.quarantineOne(item);
                     calls.armed = true;
                     f.executor->restore({id}, f.confirmRestore({id}));
                 });
    // Someone moved the restored item away before the next start.
    std::filesystem::rename(item, fixture.path("docs/lost-elsewhere"));
    // Counted as resolved although the item is lost: the row has left the restoring state, and
    // ends as failed since neither place holds the item.
    EXPECT_EQ(recover(), (RecoveryReport{.restoreResolved = 1}));
    EXPECT_EQ(onlyRow().state, QuarantineState::failed);
    EXPECT_EQ(onlyRow().error, "quarantined object missing or altered");
}

TEST_F(QuarantineRecoveryTest, APurgeInterruptedAnywhereIsFinishedAndLeavesNothingBehind) {
    // Every unlink and every flush of the purge, on either side of the call: the tree has
    // three files and two folders, and its origin note goes once the tree is gone.
    for (const CrashPoint::Call call : {CrashPoint::Call::unlink, CrashPoint::Call::fsync}) {
        for (const bool after : {false, true}) {
            // No upper bound is needed: if the purge makes N such calls, the child for N + 1 runs
            // to its end and the loop breaks. Each round has a fresh fixture, so no round sees the
            // remains of another.
            for (int number = 1;; ++number) {
                const CrashPoint point{call, number, after};
                SCOPED_TRACE(::testing::Message()
                             << (call == CrashPoint::Call::unlink ? "unlink" : "fsync") << " #"
                             << number << (after ? " after" : " before"));
                QuarantineFixture local(false);
                const std::string item = local.makeFolder("misc/tree");
                local.makeFile("misc/tree/a");
                local.makeFile("misc/tree/sub/b");
                local.makeFile("misc/tree/sub/c");
                if (!crashedInChild(local, point, [&](QuarantineFixture& f, CrashingCalls& calls) {
                        const std::int64_t id = f.quarantineOne(item);
                        calls.armed = true;
                        f.executor->purge({id}, f.confirmPurge({id}));
                    })) {
                    // Without this, a purge that made no such call would pass with nothing tested.
                    EXPECT_GT(number, 1) << "the purge made no such call";
                    break;
                }
                local.open();
                const auto all = local.executor->items(std::vector<QuarantineState>(
                    allQuarantineStates.begin(), allQuarantineStates.end()));
                ASSERT_EQ(all.size(), 1u);
                // Read before recovery, since it decides what to expect: while the root of the
                // stored tree still exists the row stays purging and is reported; once the root is
                // gone the row must end as purged.
                const bool incomplete = entryExists(
                    (local.paths.quarantine() / all[0].batchID / all[0].storedName).string());
                const RecoveryReport report = local.executor->recoverInterrupted();
                EXPECT_EQ(report.purgeIncomplete, incomplete ? 1 : 0);
                EXPECT_TRUE(report.unaccounted.empty());
                const auto settled = local.executor->items(std::vector<QuarantineState>(
                    allQuarantineStates.begin(), allQuarantineStates.end()));
                EXPECT_EQ(settled.at(0).state,
                          incomplete ? QuarantineState::purging : QuarantineState::purged);
                EXPECT_FALSE(entryExists(item));
                // Recovery leaves such a row purging; a newly confirmed purge of the same id
                // finishes it, which shows that a purging row is still accepted.
                if (incomplete) {
                    const PurgeResult result =
                        local.executor->purge({all[0].id}, local.confirmPurge({all[0].id}));
                    EXPECT_EQ(result.purged, std::vector<std::int64_t>{all[0].id});
                }
                // No note of an item that is gone, and no empty batch folder.
                EXPECT_TRUE(std::filesystem::is_empty(local.paths.quarantine()));
            }
        }
    }
}

TEST_F(QuarantineRecoveryTest, AnInterruptedPermanentDeletionIsReported) {
    const std::string item = fixture.makeFolder("misc/doomed");
    fixture.makeFile("misc/doomed/x");
    // Stops once the folder has its temporary name beside the original, but before its contents
    // are removed.
    crashInChild(fixture, {CrashPoint::Call::rename, 1, true},
                 [&](QuarantineFixture& f, CrashingCalls& calls) {
                     const ActionTarget target = QuarantineFixture::target(item);
                     calls.armed = true;
                     f.executor->deletePermanently(
                         target, UserAuthorization(CleanupExecutor::scopeForPermanentDelete(target),
                                                   false, f.clockNow));
                 });
    const RecoveryReport report = recover();
    // An entry without a row does not make a report unclean, so `unaccounted` has to be checked
    // apart.
    EXPECT_TRUE(report.isClean());
    ASSERT_EQ(report.unaccounted.size(), 1u);
    // `rfind` with position 0 looks only at the start, so this is a prefix test; the rest of the
    // name is left open.
    EXPECT_EQ(report.unaccounted[0].rfind(fixture.path("misc/.kestrin-removing-"), 0), 0u);
    EXPECT_TRUE(entryExists(report.unaccounted[0] + "/x"));
    EXPECT_FALSE(entryExists(item));
}

TEST_F(QuarantineRecoveryTest, ReportsEntriesNoRowAccountsForAndLeavesUnreadableRows) {
    fixture.open();
    const std::int64_t id = fixture.quarantineOne(fixture.makeFile("misc/kept"));
    const std::string stray = (fixture.paths.quarantine() / "stray-batch" / "9-stray").string();
    std::filesystem::create_directories(std::filesystem::path(stray).parent_path());
    std::ofstream(stray) << "?";
    // A planned row whose evidence cannot be read (here: its path is too long to look up).
    fixture.db->execute("INSERT INTO q_items (batch, original, stored, dev, inode, is_dir, "
                        "allocated, state, category, title, t_created) VALUES (?, '/x', 'y', 1, "
                        "2, 0, 0, 'planned', 'cache', '', 0)",
                        {std::string(5000, 'b')});
    // A failed lookup differs from a missing entry. The 5000-character batch name exceeds what a
    // file name may hold, so recovery cannot tell whether the item was moved, and the row must
    // stay planned and be listed as unresolved.
    const RecoveryReport report = fixture.executor->recoverInterrupted();
    EXPECT_TRUE(report.isClean());
    EXPECT_EQ(report.unaccounted, std::vector<std::string>{stray});
    ASSERT_EQ(report.unresolved.size(), 1u);
    EXPECT_EQ(fixture.executor->items({QuarantineState::planned}).size(), 1u);
    EXPECT_TRUE(entryExists(stray));
    EXPECT_EQ(fixture.executor->item(id)->state, QuarantineState::committed);
}

} // namespace
} // namespace orvane
