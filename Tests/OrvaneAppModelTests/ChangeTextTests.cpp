/*
 * Pins the wording that describes the audit log to the user: the phrase for an action, the name
 * and place of its target, day names and times, and the summary lines for recent days. Entries are
 * built in memory, and the home folder, the present moment and the time zone are passed in, so the
 * results do not depend on the machine or the date of the run. The summaries combine the other
 * parts: entries are grouped by day and kind of change, a lone target is named, several are
 * counted, and their bytes are added up.
 */
#include "OrvaneApp/Model/Text/ChangeText.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <QDateTime>
#include <gtest/gtest.h>

namespace orvane {
namespace {

// Reads the fields as UTC and gives whole seconds since the epoch. The default of noon keeps a
// date on the same day in zones a few hours away.
Date at(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    const QDateTime moment(QDate(year, month, day), QTime(hour, minute, second), QTimeZone::utc());
    return Date(static_cast<double>(moment.toSecsSinceEpoch()));
}

// Without a byte count the entry is one whose size is unknown, which is kept apart from a size of
// zero.
AuditEntry entry(std::string action, std::string target = {}, Date time = {},
                 std::optional<std::int64_t> bytes = std::nullopt,
                 AuditOutcome outcome = AuditOutcome::succeeded) {
    AuditEntry result;
    result.action = std::move(action);
    result.target = std::move(target);
    result.time = time;
    result.bytes = bytes;
    result.outcome = outcome;
    return result;
}

TEST(ChangeText, VerbOfEveryActionId) {
    // No phrase at all marks an action that is not a change, unlike the empty phrase of an empty
    // id. Exact ids come before the shared "policy-" phrase, and the rest are spelled out. In "-x"
    // the dash becomes a space and takes the first place, so the x stays small; in "émigré-move"
    // the first letter is two bytes in UTF-8 and has to be raised as a whole.
    const std::pair<const char*, std::optional<std::string>> rows[] = {
        {"quarantine", "Moved to the quarantine"},
        {"system-quarantine", "Moved to the quarantine"},
        {"restore", "Put back"},
        {"system-restore", "Put back"},
        {"purge", "Deleted for good"},
        {"system-purge", "Deleted for good"},
        {"delete-permanent", "Deleted for good"},
        {"system-quarantine-empty", "Emptied the system quarantine"},
        {"archive", "Archived"},
        {"archive-extract", "Unpacked"},
        {"compress", "Compressed"},
        {"decompress", "Uncompressed"},
        {"native-command", "Ran a tool's own cleanup"},
        {"snapshot-delete", "Deleted a local snapshot"},
        {"policy-background", "Lowered the priority of"},
        {"policy-nice", "Lowered the priority of"},
        {"policy-throttle", "Slowed down"},
        {"policy-emergency-reset", "Lifted every process limit"},
        {"emergency-stop", "Lifted every process limit"},
        {"policy-recovery", "Tidied up after an interrupted run"},
        {"recovery", "Tidied up after an interrupted run"},
        {"cpu-limit", "Set a CPU limit for"},
        {"cpu-limit-set", "Set a CPU limit for"},
        {"cpu-limit-remove", "Removed the CPU limit of"},
        {"charge-limit", "Changed the charge limit"},
        {"charge-travel", "Charged to full once"},
        {"charge-daemon-install", "Installed the charge limit service"},
        {"charge-daemon-uninstall", "Removed the charge limit service"},
        {"quit-app", "Quit"},
        {"quit-for-archive", "Quit"},
        {"launch-item-enable", "Turned on at login"},
        {"launch-item-disable", "Turned off at login"},
        {"system-helper-install", "Installed the system helper"},
        {"system-helper-remove", "Removed the system helper"},
        {"uninstall", "Removed Kestrin's parts"},
        {"scheduled-scan", std::nullopt},
        {"system-data-scan", std::nullopt},
        // Other policy ids share one phrase; ids compare case-sensitively.
        {"policy-", "Changed the priority of"},
        {"policy-restore", "Changed the priority of"},
        {"Policy-nice", "Policy nice"},
        {"Quarantine", "Quarantine"},
        // Unknown ids are spelled out: dashes become spaces, only the first letter is raised.
        {"disk-repair", "Disk repair"},
        {"fix-DNS-cache", "Fix DNS cache"},
        {"-x", " x"},
        {"émigré-move", "Émigré move"},
        {"", ""},
    };
    for (const auto& [action, phrase] : rows) {
        EXPECT_EQ(ChangeText::verb(entry(action)), phrase) << action;
    }
}

TEST(ChangeText, SubjectAndLocationOfTargets) {
    // The location is absent when the target is not an absolute path, because there is then no
    // place to show.
    struct Case {
        const char* target;
        const char* subject;
        std::optional<std::string> location;
    };
    // The ".app" ending is dropped from an absolute path but kept on the bare name "Mail.app". A
    // slash at the end does not hide the last folder's name, yet stays in the location. A target
    // that already starts with "~" gives a subject but no location.
    const Case cases[] = {
        {"/home/ann/Downloads/big.iso", "big.iso", "~/Downloads/big.iso"},
        {"/opt/Slack.app", "Slack", "/opt/Slack.app"},
        {"/home/ann/Apps/Editor.app/", "Editor", "~/Apps/Editor.app/"},
        {"/home/ann", "ann", "~"},
        // Only a whole folder is the home folder.
        {"/home/ann2/notes.txt", "notes.txt", "/home/ann2/notes.txt"},
        {"~/Library/Caches", "Caches", std::nullopt},
        {"firefox", "firefox", std::nullopt},
        {"Mail.app", "Mail.app", std::nullopt},
        {"/", "/", "/"},
        {"", "", std::nullopt},
    };
    for (const Case& c : cases) {
        const AuditEntry e = entry("quarantine", c.target);
        EXPECT_EQ(ChangeText::subject(e), c.subject) << c.target;
        EXPECT_EQ(ChangeText::location(e, "/home/ann"), c.location) << c.target;
    }
}

// An application removed through its desktop entry: the removal recorded the name the entry
// gives it for its program and its entry before they moved.
TEST(ChangeText, ARemovedApplicationIsNamedAsItsEntryNamesIt) {
    const std::string entryPath = "/home/ann/.local/share/applications/obsidian.desktop";
    const std::string program = "/home/ann/Applications/Obsidian-1.5.AppImage";
    const Date morning = at(2026, 3, 10, 9);
    // Builds the record that ties a path to an application's name: the path is the target and the
    // name is the detail. Its outcome is started, not succeeded.
    auto named = [&](const std::string& path, const char* name) {
        AuditEntry e = entry(std::string(ChangeText::appNameAction), path, morning, std::nullopt,
                             AuditOutcome::started);
        e.detail = name;
        return e;
    };
    // The entry path is named twice, and the later name has to win.
    const std::vector<AuditEntry> log{
        named(entryPath, "Obsidian (old)"),
        named(entryPath, "Obsidian"),
        named(program, "Obsidian"),
        entry("quarantine", program, morning, 90'000'000),
        entry("quarantine", entryPath, morning, 4096),
        // Another day: the entry alone, then a file of the user's beside it.
        entry("purge", entryPath, at(2026, 3, 11, 9), 4096),
        entry("purge", "/home/ann/Downloads/old.iso", at(2026, 3, 11, 9), 8192),
    };
    const auto names = ChangeText::appNames(log);
    // Only the name records feed the map; the quarantine and purge entries for the same paths add
    // nothing to it.
    EXPECT_EQ(names, (ChangeText::AppNames{{entryPath, "Obsidian"}, {program, "Obsidian"}}));
    struct Case {
        std::string target;
        const char* subject;
    };
    // A desktop entry without a recorded name falls back to its file name, ending included.
    const Case cases[] = {
        {entryPath, "Obsidian"},
        {program, "Obsidian"},
        {"/home/ann/.local/share/applications/other.desktop", "other.desktop"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChangeText::subject(entry("quarantine", c.target), names), c.subject) << c.target;
    }
    // Recording a name is no change of its own.
    EXPECT_EQ(ChangeText::verb(log.front()), std::nullopt);
    // On the 10th two files moved, but both are named Obsidian, so the line names one application
    // and adds 90,000,000 and 4,096 bytes. On the 11th the entry and old.iso have different names,
    // so they count as 2 items with 4,096 + 8,192 = 12,288 bytes.
    EXPECT_EQ(
        ChangeText::recent(log, 7, QTimeZone::utc()),
        (std::vector<ChangeText::DayLine>{
            {at(2026, 3, 11, 0), "Deleted 2 items for good", Format::bytes(12288)},
            {at(2026, 3, 10, 0), "Moved Obsidian to the quarantine", Format::bytes(90'004'096)}}));
}

TEST(ChangeText, DayNamesAtTheirBoundaries) {
    // The calendar pairs the present moment with the zone in which days are counted.
    const ChangeText::Calendar calendar{at(2026, 3, 10, 12), QTimeZone::utc()};
    struct Case {
        Date date;
        const char* heading;
        const char* inSentence;
    };
    // Days are calendar days, not spans of 24 hours. Midnight on March 9 lies 36 hours before the
    // present moment and is still yesterday; one second earlier is March 8 and gets a date. The
    // day ahead has no word of its own, and the year appears once it differs from the present one.
    const Case cases[] = {
        {at(2026, 3, 10, 23, 59, 59), "Today", "today"},
        {at(2026, 3, 10, 0, 0, 0), "Today", "today"},
        {at(2026, 3, 9, 23, 59, 59), "Yesterday", "yesterday"},
        {at(2026, 3, 9, 0, 0, 0), "Yesterday", "yesterday"},
        {at(2026, 3, 8, 23, 59, 59), "March 8", "March 8"},
        {at(2026, 3, 11, 0, 0, 0), "March 11", "March 11"},
        {at(2026, 1, 1, 0, 0, 0), "January 1", "January 1"},
        {at(2025, 12, 31, 23, 59, 59), "December 31, 2025", "December 31, 2025"},
    };
    for (const Case& c : cases) {
        // The flag asks for the form used inside a sentence, which lowers the first letter of
        // Today and Yesterday but leaves month names alone.
        EXPECT_EQ(ChangeText::dayName(c.date, false, calendar), c.heading) << c.heading;
        EXPECT_EQ(ChangeText::dayName(c.date, true, calendar), c.inSentence) << c.heading;
    }
}

TEST(ChangeText, DaysAreReckonedInTheUsersZone) {
    // 23:30 UTC on the 9th is already 01:30 on the 10th two hours east.
    const QTimeZone east(2 * 3600);
    const ChangeText::Calendar calendar{at(2026, 3, 10, 12), east};
    EXPECT_EQ(ChangeText::dayName(at(2026, 3, 9, 23, 30), false, calendar), "Today");
    // 21:59:59 UTC is 23:59:59 on the 9th in this zone, the last second before its midnight.
    EXPECT_EQ(ChangeText::dayName(at(2026, 3, 9, 21, 59, 59), false, calendar), "Yesterday");
    EXPECT_EQ(ChangeText::moment(at(2026, 3, 9, 23, 30), calendar), "Mar 10, 01:30");

    // Just after midnight on New Year's Day, the last evening of the old year is yesterday.
    const ChangeText::Calendar newYear{at(2026, 1, 1, 0, 5), QTimeZone::utc()};
    // Yesterday is decided before the year is compared; otherwise this date would be written out
    // with 2025. The next line, one day further back, is.
    EXPECT_EQ(ChangeText::dayName(at(2025, 12, 31, 22), true, newYear), "yesterday");
    EXPECT_EQ(ChangeText::dayName(at(2025, 12, 30, 22), true, newYear), "December 30, 2025");
}

TEST(ChangeText, MomentAddsTheYearOnlyOutsideThisYear) {
    // The day has no leading zero, while hours and minutes have two digits. A later year is
    // written out just as an earlier one is.
    const ChangeText::Calendar calendar{at(2026, 3, 10, 12), QTimeZone::utc()};
    EXPECT_EQ(ChangeText::moment(at(2026, 3, 10, 9, 5), calendar), "Mar 10, 09:05");
    EXPECT_EQ(ChangeText::moment(at(2026, 1, 1, 0, 0), calendar), "Jan 1, 00:00");
    EXPECT_EQ(ChangeText::moment(at(2025, 12, 31, 23, 59), calendar), "Dec 31, 2025, 23:59");
    EXPECT_EQ(ChangeText::moment(at(2027, 2, 1, 18, 30), calendar), "Feb 1, 2027, 18:30");
}

TEST(ChangeText, RecentGroupsTheLatestDaysInTableOrder) {
    // A line carries the midnight that begins its day, not the time of an entry.
    const Date tenth = at(2026, 3, 10, 0, 0, 0);
    const Date ninth = at(2026, 3, 9, 0, 0, 0);
    const Date eighth = at(2026, 3, 8, 0, 0, 0);
    // The entries are deliberately out of step with the expected lines: neither their place here
    // nor their hour decides the order within a day.
    const std::vector<AuditEntry> log = {
        entry("purge", "/home/ann/.cache/old", at(2026, 3, 10, 8), 300),
        entry("quarantine", "/home/ann/a.iso", at(2026, 3, 10, 9), 1000),
        entry("system-quarantine", "/var/tmp/b", at(2026, 3, 10, 10), 2000),
        entry("restore", "/home/ann/c.txt", at(2026, 3, 10, 11)),
        entry("compress", "/home/ann/Videos", at(2026, 3, 10, 7), 0),
        entry("archive", "/home/ann/Old.app", at(2026, 3, 9, 23, 59, 59), 4096),
        entry("system-quarantine-empty", "/var/quarantine", at(2026, 3, 9, 1)),
        // Never a line: not succeeded, or not a disk change.
        entry("quarantine", "/home/ann/failed", at(2026, 3, 10, 12), 9, AuditOutcome::failed),
        entry("quarantine", "/home/ann/started", at(2026, 3, 10, 12), 9, AuditOutcome::started),
        entry("quarantine", "/home/ann/refused", at(2026, 3, 10, 12), 9, AuditOutcome::refused),
        entry("purge", "/home/ann/reverted", at(2026, 3, 10, 12), 9, AuditOutcome::reverted),
        entry("purge", "/home/ann/dry", at(2026, 3, 10, 12), 9, AuditOutcome::dryRun),
        entry("archive-extract", "/home/ann/x.zrk", at(2026, 3, 10, 12), 9),
        entry("decompress", "/home/ann/y", at(2026, 3, 10, 12), 9),
        entry("cpu-limit", "firefox", at(2026, 3, 7, 12)),
        entry("quarantine", "/home/ann/older", at(2026, 3, 8, 12), 5),
    };
    // Within a day the order is by kind of change: quarantined, deleted, put back, compressed. The
    // user's and the system's quarantine share a line, 1000 + 2000 = 3000 bytes. Emptying the
    // system quarantine counts as a deletion and is named after its folder. A size of 0 is shown
    // as no size.
    const std::vector<ChangeText::DayLine> expected = {
        {tenth, "Moved 2 items to the quarantine", Format::bytes(std::int64_t{3000})},
        {tenth, "Deleted old for good", Format::bytes(std::int64_t{300})},
        {tenth, "Put back c.txt", ""},
        {tenth, "Compressed Videos", ""},
        {ninth, "Deleted quarantine for good", ""},
        {ninth, "Archived Old", Format::bytes(std::int64_t{4096})},
    };
    // Two days cover the 10th and the 9th, so the entry of the 8th stays out until three are asked
    // for.
    const auto lines = ChangeText::recent(log, 2, QTimeZone::utc());
    ASSERT_EQ(lines.size(), expected.size());
    EXPECT_EQ(lines, expected);

    // A limit of zero or less gives no lines.
    EXPECT_TRUE(ChangeText::recent(log, 0, QTimeZone::utc()).empty());
    EXPECT_TRUE(ChangeText::recent(log, -1, QTimeZone::utc()).empty());
    const auto three = ChangeText::recent(log, 3, QTimeZone::utc());
    // The six lines from before and one for the 8th. The CPU limit set on the 7th is no disk
    // change and never makes a line.
    ASSERT_EQ(three.size(), 7u);
    EXPECT_EQ(three.back(), (ChangeText::DayLine{eighth, "Moved older to the quarantine",
                                                 Format::bytes(std::int64_t{5})}));
}

TEST(ChangeText, RecentSkipsEmptyDaysAndSumsOnlyPresentBytes) {
    const std::vector<AuditEntry> log = {
        entry("delete-permanent", "/home/ann/one", at(2026, 3, 1, 9)),
        entry("delete-permanent", "/home/ann/two", at(2026, 3, 1, 10), 700),
        entry("quarantine", "/home/ann/three", at(2026, 2, 20, 10)),
    };
    // The limit counts days that have something to show. February 20 lies nine days before March
    // 1, yet both fit within a limit of 7.
    const auto lines = ChangeText::recent(log, 7, QTimeZone::utc());
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Deleted 2 items for good");
    // The entry without a size is counted among the items but adds nothing to the sum.
    EXPECT_EQ(lines[0].bold, Format::bytes(std::int64_t{700}));
    EXPECT_EQ(lines[1].text, "Moved three to the quarantine");
    // With no size known at all the figure is left empty; it does not claim zero bytes.
    EXPECT_EQ(lines[1].bold, "");
    EXPECT_EQ(lines[1].day, at(2026, 2, 20, 0, 0, 0));
}

TEST(ChangeText, DayLineIdentity) {
    const ChangeText::DayLine line{at(2026, 3, 10, 0, 0, 0), "Put back c.txt", ""};
    // The id joins the day in seconds, written with a decimal part even when whole, and the text.
    // 1773100800 is midnight UTC on March 10, 2026. The text is needed because one day can have
    // several lines.
    EXPECT_EQ(line.id(), "1773100800.0|Put back c.txt");
    const ChangeText::DayLine half{Date(1.5), "x", ""};
    // A fraction of a second is kept as it is, not rounded away.
    EXPECT_EQ(half.id(), "1.5|x");
}

} // namespace
} // namespace orvane
