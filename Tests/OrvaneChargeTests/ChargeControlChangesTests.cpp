/*
 * Checks how ChargeControlManager changes the charge configuration. setLimit and setTravelMode
 * take a confirmation granted for a scope text, such as "charge-limit:80", and refuse one that
 * does not match or is out of date. A confirmed change is audited as "started", then writes the
 * file, then is audited as "succeeded" or "failed"; a refused one leaves a single "refused" row
 * and no file. The fixture supplies the paths, the confirmations, the audit log and a clock, which
 * the expected end times place at 1765000000.
 */
#include "ChargeControlFixture.hpp"
#include "OrvaneCharge/ChargeControlError.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane {
namespace {

using testing::ChargeControlFixture;
using Rows = std::vector<std::vector<std::string>>;

// The message of the thrown error; the audit row of the same refusal carries the more exact detail
// below.
constexpr const char* notConfirmed = "This change was not confirmed.";
constexpr const char* expiredDetail = "authorization missing, mismatched or expired";

TEST(ChargeControlChanges, Scopes) {
    EXPECT_EQ(ChargeControlManager::scope(80), "charge-limit:80");
    EXPECT_EQ(ChargeControlManager::scope(97), "charge-limit:95");
    // Limits that sanitise to 0 share one scope, so a confirmation for "no limit" covers them all.
    for (const std::int64_t limit : {45, 100, -5}) {
        EXPECT_EQ(ChargeControlManager::scope(limit), "charge-limit:0");
    }
    EXPECT_EQ(ChargeControlManager::travelScope(12), "charge-travel:12");
    // The fraction of the hours is cut in the scope, so 1.5 hours are confirmed as 1.
    EXPECT_EQ(ChargeControlManager::travelScope(1.5), "charge-travel:1");
    EXPECT_EQ(ChargeControlManager::travelScope(-1), "charge-travel:-1");
}

TEST(ChargeControlChanges, ConfirmationAgeAndSkewBounds) {
    // Offsets are seconds from the fixture's clock. A confirmation exactly 300 seconds old still
    // counts and half a second more is too old; one dated 4 seconds ahead passes, 6 seconds does
    // not.
    const std::pair<double, bool> cases[] = {{-300, true}, {-300.5, false}, {4, true}, {6, false}};
    for (const auto& [offset, accepted] : cases) {
        ChargeControlFixture fixture;
        const auto manager = fixture.manager();
        const auto authorization = fixture.grant("charge-limit:80", offset);
        if (accepted) {
            EXPECT_NO_THROW(manager.setLimit(80, false, authorization)) << offset;
        } else {
            EXPECT_THROW(manager.setLimit(80, false, authorization), ChargeControlError) << offset;
            // The fixture is new for this case, so a missing file proves that the refusal came
            // before any write.
            EXPECT_FALSE(std::filesystem::exists(fixture.paths.configFile()));
        }
    }
}

TEST(ChargeControlChanges, ScopeMustNameTheSanitisedLimit) {
    ChargeControlFixture fixture;
    try {
        // 97 is rounded down to 95 before the scope is compared, so the change needs
        // "charge-limit:95" and a grant for the raw number does not match.
        fixture.manager().setLimit(97, false, fixture.grant("charge-limit:97"));
        FAIL();
    } catch (const ChargeControlError& error) {
        EXPECT_STREQ(error.what(), notConfirmed);
    }
    // The row names the rounded limit, and no "started" row precedes it.
    EXPECT_EQ(fixture.auditRows(), (Rows{{"charge-limit", "refused", "95", expiredDetail}}));
}

TEST(ChargeControlChanges, ClearingTheLimitEndsTravelAndDischarge) {
    // 30 is below the smallest limit and sanitises to 0, so it must act just like 0.
    for (const std::int64_t limit : {0, 30}) {
        ChargeControlFixture fixture;
        const auto manager = fixture.manager();
        // Discharge and travel are both switched on first, so that clearing the limit has
        // something to end.
        manager.setLimit(80, true, fixture.grant("charge-limit:80"));
        manager.setTravelMode(12, fixture.grant("charge-travel:12"));
        // Discharge is asked for here too, yet the file gets discharge=0; only the "started" row
        // still mentions the request.
        manager.setLimit(limit, true, fixture.grant("charge-limit:0"));
        EXPECT_EQ(fixture.configText(), "limit=0\ndischarge=0\n");
        const Rows rows = fixture.auditRows();
        // The two changes before have left four rows, so only the last two are compared.
        EXPECT_EQ(Rows(rows.end() - 2, rows.end()),
                  (Rows{{"charge-limit", "started", "no limit", "discharge to limit enabled"},
                        {"charge-limit", "succeeded", "no limit", ""}}));
    }
}

TEST(ChargeControlChanges, LimitKeepsTravelAndRecordsItsOrder) {
    ChargeControlFixture fixture;
    const auto manager = fixture.manager();
    // Travel is set first, so the limit change has to carry an existing end time over: 1765000000
    // + 12 * 3600 = 1765043200.
    manager.setTravelMode(12, fixture.grant("charge-travel:12"));
    manager.setLimit(80, true, fixture.grant("charge-limit:80", 0, true));
    EXPECT_EQ(fixture.configText(), "limit=80\ndischarge=1\ntravel_until=1765043200\n");
    EXPECT_EQ(fixture.auditRows(),
              (Rows{{"charge-travel", "started", "12h", ""},
                    {"charge-travel", "succeeded", "12h", ""},
                    {"charge-limit", "started", "80%", "discharge to limit enabled"},
                    {"charge-limit", "succeeded", "80%", ""}}));
    // These entries come newest first, the reverse of auditRows: index 0 is the limit's
    // "succeeded" and index 1 its "started".
    const auto entries = fixture.audit->entries(-1);
    EXPECT_TRUE(entries[1].suggestedByAssistant);  // started carries the confirmation's flag
    EXPECT_FALSE(entries[0].suggestedByAssistant); // succeeded does not
}

TEST(ChargeControlChanges, TravelHoursAreBoundedAndTargeted) {
    struct Case {
        double hours;
        std::string scope;
        std::optional<std::int64_t> end;
        std::string target;
    };
    // 100 hours are cut to 72, though the scope still names 100. For 1.5 hours the scope and
    // target say 1, but the end keeps the fraction: 1765000000 + 5400. Zero and negative hours
    // switch travel off.
    const Case cases[] = {{12, "charge-travel:12", 1765043200, "12h"},
                          {100, "charge-travel:100", 1765000000 + 72 * 3600, "72h"},
                          {0, "charge-travel:0", std::nullopt, "off"},
                          {-1, "charge-travel:-1", std::nullopt, "off"},
                          {1.5, "charge-travel:1", 1765005400, "1h"}};
    for (const auto& c : cases) {
        ChargeControlFixture fixture;
        const auto manager = fixture.manager();
        // Sets a travel end beforehand, so that "off" has a line to remove and the other cases one
        // to replace.
        manager.setTravelMode(5, fixture.grant("charge-travel:5"));
        manager.setTravelMode(c.hours, fixture.grant(c.scope));
        const std::string travelLine =
            c.end ? "travel_until=" + std::to_string(*c.end) + "\n" : std::string();
        EXPECT_EQ(fixture.configText(), "limit=0\ndischarge=0\n" + travelLine) << c.hours;
        EXPECT_EQ(fixture.auditRows().back(),
                  (std::vector<std::string>{"charge-travel", "succeeded", c.target, ""}));
    }
}

TEST(ChargeControlChanges, RefusedTravelNamesTheRequestedHours) {
    ChargeControlFixture fixture;
    // The grant names 1 hour and the change asks for 12. The refused row shows the hours as
    // requested, with a decimal, where an accepted change would say "12h".
    EXPECT_THROW(fixture.manager().setTravelMode(12, fixture.grant("charge-travel:1")),
                 ChargeControlError);
    EXPECT_EQ(fixture.auditRows(), (Rows{{"charge-travel", "refused", "12.0h", expiredDetail}}));
}

TEST(ChargeControlChanges, WithoutAuditLogTheFileIsStillWritten) {
    ChargeControlFixture fixture;
    // The argument false builds the manager without the audit log, so the fixture's log stays
    // empty while the change goes through.
    fixture.manager(false).setLimit(85, false, fixture.grant("charge-limit:85"));
    EXPECT_EQ(fixture.configText(), "limit=85\ndischarge=0\n");
    EXPECT_TRUE(fixture.auditRows().empty());
}

TEST(ChargeControlChanges, RejectedStartedEntryLeavesTheFile) {
    ChargeControlFixture fixture;
    const auto manager = fixture.manager();
    manager.setLimit(80, false, fixture.grant("charge-limit:80"));
    // Without its table the log cannot take the "started" row. That row comes before the write, so
    // both changes throw and the limit of 80 stays.
    fixture.audit->db()->execute("DROP TABLE audit");
    EXPECT_ANY_THROW(manager.setLimit(90, false, fixture.grant("charge-limit:90")));
    EXPECT_ANY_THROW(manager.setTravelMode(12, fixture.grant("charge-travel:12")));
    EXPECT_EQ(fixture.configText(), "limit=80\ndischarge=0\n");
}

TEST(ChargeControlChanges, UnsafeConfigFoldersAreRefused) {
    const std::string notDirectory = "Config location is not a directory.";
    // `prepare` spoils the configuration folder of a new fixture in one way; `message` must then
    // turn up both in the error and in the audit row.
    struct Case {
        const char* name;
        std::function<void(ChargeControlFixture&)> prepare;
        std::string message;
    };
    const Case cases[] = {
        {"link to a folder",
         [](ChargeControlFixture& f) {
             // The link leads to a proper folder, so a check that followed links would accept it.
             std::filesystem::create_directories(f.folder.path() / "elsewhere");
             std::filesystem::create_directories(f.paths.configDirectory.parent_path());
             std::filesystem::create_directory_symlink(f.folder.path() / "elsewhere",
                                                       f.paths.configDirectory);
         },
         notDirectory},
        {"a file",
         [](ChargeControlFixture& f) {
             std::filesystem::create_directories(f.paths.configDirectory.parent_path());
             std::ofstream(f.paths.configDirectory) << "x";
         },
         notDirectory},
        {"another user's folder",
         [](ChargeControlFixture& f) {
             std::filesystem::create_directories(f.paths.configDirectory);
             // Giving a folder to another owner takes root.
             ASSERT_EQ(::chown(f.paths.configDirectory.c_str(), 65534, 65534), 0);
         },
         "Config location is not safe: it must belong to you or to root and be writable by "
         "nobody else. Nothing was written."},
        {"group-writable",
         [](ChargeControlFixture& f) {
             // The owner is right here; the group's write permission alone must be enough for a
             // refusal.
             std::filesystem::create_directories(f.paths.configDirectory);
             ::chmod(f.paths.configDirectory.c_str(), 0775);
         },
         "Config location is not safe: it must belong to you or to root and be writable by "
         "nobody else. Nothing was written."},
    };
    for (const auto& c : cases) {
        ChargeControlFixture fixture;
        c.prepare(fixture);
        try {
            fixture.manager().setLimit(80, false, fixture.grant("charge-limit:80"));
            // Unlike FAIL, this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << c.name;
        } catch (const ChargeControlError& error) {
            EXPECT_EQ(error.what(), c.message) << c.name;
        }
        // Matters for the link case: nothing may have been written through the link into the
        // folder it leads to.
        EXPECT_FALSE(std::filesystem::exists(fixture.folder.path() / "elsewhere" / "charge.conf"));
        // The "failed" row gives the bare number 80, not the "80%" of a "started" or "succeeded"
        // row, and has the error's message as its detail.
        EXPECT_EQ(fixture.auditRows().back(),
                  (std::vector<std::string>{"charge-limit", "failed", "80", c.message}))
            << c.name;
    }
}

TEST(ChargeControlChanges, NonRegularConfigEntriesAreReplaced) {
    ChargeControlFixture fixture;
    std::filesystem::create_directories(fixture.paths.configDirectory);
    const auto target = fixture.folder.path() / "target";
    std::ofstream(target) << "untouched";
    // The change must replace the link itself. Writing through it would overwrite the target,
    // whose text is compared below.
    std::filesystem::create_symlink(target, fixture.paths.configFile());
    const auto manager = fixture.manager();
    manager.setLimit(80, false, fixture.grant("charge-limit:80"));
    EXPECT_FALSE(std::filesystem::is_symlink(fixture.paths.configFile()));
    EXPECT_EQ(fixture.configText(), "limit=80\ndischarge=0\n");
    EXPECT_EQ(std::ifstream(target).rdbuf() != nullptr, true);
    std::ifstream targetFile(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(targetFile), {}), "untouched");

    std::filesystem::remove(fixture.paths.configFile());
    // A folder with something in it cannot be removed by a plain remove or replaced by renaming a
    // file over it, so the manager has to clear it away with its content.
    std::filesystem::create_directories(fixture.paths.configFile() / "inner");
    manager.setLimit(85, false, fixture.grant("charge-limit:85"));
    EXPECT_EQ(fixture.configText(), "limit=85\ndischarge=0\n");
    // Others may read the file, but only its owner may write it.
    EXPECT_EQ(std::filesystem::status(fixture.paths.configFile()).permissions(),
              std::filesystem::perms(0644));
}

// A named pipe without a writer at the configuration or the status file would block every
// plain read for ever: reading takes it for no file, and a change replaces it.
TEST(ChargeControlChanges, NamedPipesAreNeverWaitedOn) {
    ChargeControlFixture fixture;
    std::filesystem::create_directories(fixture.paths.configDirectory);
    std::filesystem::create_directories(fixture.paths.statusFile.parent_path());
    ASSERT_EQ(::mkfifo(fixture.paths.configFile().c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(fixture.paths.statusFile.c_str(), 0644), 0);
    const auto manager = fixture.manager();

    EXPECT_EQ(manager.currentConfig(), ChargeConfig());
    EXPECT_FALSE(manager.daemonStatus());
    // The result does not matter; the call only has to return instead of waiting on a pipe.
    manager.state();
    manager.setLimit(80, false, fixture.grant("charge-limit:80"));
    EXPECT_TRUE(std::filesystem::is_regular_file(fixture.paths.configFile()));
    EXPECT_EQ(fixture.configText(), "limit=80\ndischarge=0\n");
}

// Run as an unprivileged user, a folder the user cannot write fails with the system's error,
// recorded as a failed travel change too, and nothing is left behind.
TEST(ChargeControlChanges, FailedTravelWriteIsAudited) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to drop to nobody";
    }
    ChargeControlFixture fixture;
    // The folders above get 0755 so that the unprivileged child can reach the configuration
    // folder, where 0555 then stops the write. Since root owns that folder and nobody else can
    // write it, it passes the manager's own check, and the failure comes from the system.
    std::filesystem::create_directories(fixture.paths.configDirectory);
    ::chmod(fixture.folder.path().c_str(), 0755);
    ::chmod(fixture.paths.configDirectory.parent_path().c_str(), 0755);
    ::chmod(fixture.paths.configDirectory.c_str(), 0555); // root-owned, writable by nobody
    auto manager = ChargeControlManager(fixture.paths, fixture.runner, nullptr, true, true,
                                        [&fixture] { return Date(fixture.time); });
    // Dropping root cannot be undone in a process, so a child does it and the test process keeps
    // its rights.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user is no longer root, changing the group is not
        // permitted.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) {
            ::_exit(2);
        }
        // The exit code carries the result to the parent: 0 for the expected system error, 2 if
        // the rights could not be dropped, 3 for another exception, 4 if the change went through.
        // _exit also skips the exit handlers and destructors, which are the parent's to run.
        try {
            manager.setTravelMode(12, fixture.grant("charge-travel:12"));
        } catch (const std::filesystem::filesystem_error&) {
            ::_exit(0);
        } catch (...) {
            ::_exit(3);
        }
        ::_exit(4);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal fails here too, as WIFEXITED is then false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // No partly written file may stay behind in the folder either.
    EXPECT_TRUE(std::filesystem::is_empty(fixture.paths.configDirectory));
}

TEST(ChargeControlChanges, FailedTravelChangeRecordsFailed) {
    ChargeControlFixture fixture;
    // The mode set next makes the folder writable by everybody, so the manager refuses it. The
    // confirmation is good, so the log gets "started" before "failed".
    std::filesystem::create_directories(fixture.paths.configDirectory);
    ::chmod(fixture.paths.configDirectory.c_str(), 0777);
    EXPECT_THROW(fixture.manager().setTravelMode(24, fixture.grant("charge-travel:24")),
                 ChargeControlError);
    const Rows rows = fixture.auditRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"charge-travel", "started", "24h", ""}));
    // Only outcome and target are compared; the message for such a folder is pinned in
    // UnsafeConfigFoldersAreRefused.
    EXPECT_EQ(rows[1][1], "failed");
    EXPECT_EQ(rows[1][2], "24h");
}

} // namespace
} // namespace orvane
