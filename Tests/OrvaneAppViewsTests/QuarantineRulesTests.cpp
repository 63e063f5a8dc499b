/*
 * Checks the decisions and wording behind the quarantine screen by calling them directly on
 * hand-built values, without building a window or a model. The first tests cover the order,
 * grouping and filtering of the lists, and the later ones cover the progress of a purge, busy
 * labels, whole sentences and row symbols. Small builders at the top make the inputs, and
 * table-driven cases carry most of the edge cases. Expected sizes go through Format::bytes, so
 * these tests pin the sentence around a size and not how the size itself is written.
 */
#include "OrvaneApp/Views/Quarantine/QuarantineRules.hpp"
#include "OrvaneApp/Views/Quarantine/QuarantineText.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <gtest/gtest.h>
#include <set>

namespace orvane {
namespace {

using namespace QuarantineRules;

// The path and title are derived from the id, so item(7, 0) is titled "item7"; the purge title
// test below relies on that.
QuarantinedItem item(std::int64_t id, double movedAt, std::int64_t bytes = 0) {
    QuarantinedItem made;
    made.id = id;
    made.quarantinedAt = Date(movedAt);
    made.allocatedSize = bytes;
    made.originalPath = "/home/u/item" + std::to_string(id);
    made.title = "item" + std::to_string(id);
    return made;
}

// The stamp is the same for all entries made here, so entries of equal size differ by their
// original path alone.
SystemData::QuarantinedEntry entry(std::string original, std::int64_t bytes) {
    SystemData::QuarantinedEntry made;
    made.stamp = "20260102-030405";
    made.original = std::move(original);
    made.bytes = bytes;
    return made;
}

// Reduces a list to its ids, so that one comparison checks both which items are present and their
// order.
std::vector<std::int64_t> ids(const std::vector<QuarantinedItem>& items) {
    std::vector<std::int64_t> made;
    for (const auto& one : items) {
        made.push_back(one.id);
    }
    return made;
}

TEST(QuarantineOrders, UserItemsLatestFirstSystemEntriesLargestFirstTiesKeepStoredOrder) {
    // Items 1 and 3 share the time 100 and must come out as 1, 3, in the order they were stored. A
    // sort that is not stable could swap them.
    const std::vector<QuarantinedItem> stored = {item(1, 100), item(2, 300), item(3, 100),
                                                 item(4, 200)};
    EXPECT_EQ(ids(newestFirst(stored)), (std::vector<std::int64_t>{2, 4, 1, 3}));
    EXPECT_EQ(ids(stored), (std::vector<std::int64_t>{1, 2, 3, 4})) << "the stored list stays";
    EXPECT_TRUE(newestFirst({}).empty());

    // "/c" and "/d" tie at 3,000 and keep their given order, while the entry of zero bytes goes
    // last and is not dropped.
    const auto sorted = largestFirst({entry("/a", 5'000), entry("/b", 1'000), entry("/c", 3'000),
                                      entry("/d", 3'000), entry("/e", 0)});
    std::vector<std::string> order;
    for (const auto& one : sorted) {
        order.push_back(one.original);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"/a", "/c", "/d", "/b", "/e"}));
}

TEST(QuarantineOrders, ThePanelLeavesOutWhatARunningPurgeDeleted) {
    PurgeProgress purge;
    // Item 2 is still in the list handed over but is already marked gone, so 3 (time 200) and then
    // 1 (time 100) remain. Without a purge nothing is filtered, and the newest-first order still
    // applies.
    purge.gone = {2};
    EXPECT_EQ(ids(panelItems({item(1, 100), item(2, 300), item(3, 200)}, purge)),
              (std::vector<std::int64_t>{3, 1}));
    EXPECT_EQ(ids(panelItems({item(1, 100), item(2, 300)}, std::nullopt)),
              (std::vector<std::int64_t>{2, 1}));
}

TEST(QuarantineDays, APageGroupsByDayNewestFirst) {
    const QTimeZone utc = QTimeZone::utc();
    const double day = 86'400;
    // A whole number of days in seconds, so base falls on midnight UTC, and the offsets of 50 and
    // 10 seconds stay within one day.
    const double base = 20'000 * day;
    const auto groups = dayGroups(
        {Date(base + 3 * day + 50), Date(base + 3 * day + 10), Date(base + day), Date(base)}, utc);
    ASSERT_EQ(groups.size(), 3U);
    // A group holds the start of its day and positions in the list that was passed in, not the
    // dates themselves. The day at base + 2 * day has no date in it and so gets no group.
    EXPECT_EQ(groups[0], (DayGroup{Date(base + 3 * day), {0, 1}}));
    EXPECT_EQ(groups[1], (DayGroup{Date(base + day), {2}}));
    EXPECT_EQ(groups[2], (DayGroup{Date(base), {3}}));
    EXPECT_TRUE(dayGroups({}, utc).empty());
}

TEST(QuarantineChanges, OnlyFinishedChangesWithAVerbAreListed) {
    // Two conditions must hold together. A started or dry-run "quarantine" is left out although
    // its action is known, and a scan is left out although it succeeded, because its action has no
    // verb. Refused and failed changes do count as finished.
    const struct {
        std::string action;
        AuditOutcome outcome;
        bool listed;
    } cases[] = {
        {"quarantine", AuditOutcome::succeeded, true},
        {"quarantine", AuditOutcome::refused, true},
        {"quarantine", AuditOutcome::started, false},
        {"quarantine", AuditOutcome::dryRun, false},
        {"system-restore", AuditOutcome::failed, true},
        {"system-data-scan", AuditOutcome::succeeded, false},
    };
    for (const auto& [action, outcome, listed] : cases) {
        AuditEntry made;
        made.action = action;
        made.outcome = outcome;
        made.target = "/home/u/x";
        EXPECT_EQ(listedChange(made), listed) << action;
    }
    // The key joins its three arguments with bars, and an absent text leaves its part empty, so
    // nullopt, 3 and 1 give "|3|1".
    EXPECT_EQ(changesReloadKey(std::nullopt, 3, 1), "|3|1");
    EXPECT_EQ(changesReloadKey("Done.", 0, 0), "Done.|0|0");
}

TEST(QuarantineChanges, OutcomeLines) {
    // A refusal without a detail gets a stock reason, so the line never ends after the colon. A
    // reverted change ignores its detail, and a success gives no line at all, which is not the
    // same as an empty one.
    const struct {
        AuditOutcome outcome;
        std::string detail;
        std::optional<std::string> line;
    } cases[] = {
        {AuditOutcome::refused, "", "Not done: no reason was given"},
        {AuditOutcome::refused, "in use", "Not done: in use"},
        {AuditOutcome::failed, "disk full", "Failed: disk full"},
        {AuditOutcome::reverted, "x", "Undone later"},
        {AuditOutcome::succeeded, "x", std::nullopt},
    };
    for (const auto& [outcome, detail, line] : cases) {
        AuditEntry made;
        made.outcome = outcome;
        made.detail = detail;
        EXPECT_EQ(QuarantineText::changeOutcome(made), line) << detail;
    }
}

TEST(PurgeCard, PositionCurrentItemAndSeconds) {
    PurgeProgress progress;
    progress.total = 3;
    // With no current item the position is just the number done, here 1.
    progress.done = 1;
    EXPECT_EQ(purgePosition(progress), 1) << "between two items";
    // The item being worked on counts as the next one: 1 done plus the current one makes 2.
    progress.current = 7;
    EXPECT_EQ(purgePosition(progress), 2);
    // Three done with a current item still set would make 4 of 3 without the cap.
    progress.done = 3;
    EXPECT_EQ(purgePosition(progress), 3) << "capped at the total";

    progress.current = 7;
    // The title is looked up by id in the list passed in, so an item that has already left that
    // list yields no title, just as having no current item does.
    EXPECT_EQ(currentPurgeTitle(progress, {item(7, 0)}), "item7");
    EXPECT_EQ(currentPurgeTitle(progress, {item(8, 0)}), std::nullopt) << "no longer listed";
    progress.current.reset();
    EXPECT_EQ(currentPurgeTitle(progress, {item(7, 0)}), std::nullopt);

    progress.currentSince = Date(100);
    // 104.9 - 100 is 4.9 seconds, which is cut to 4 and not rounded to 5. This matters because the
    // line below changes its wording at 5.
    EXPECT_EQ(purgeSeconds(progress, Date(104.9)), 4);
    // At four seconds the line gives just name and size; at five it adds the elapsed time and the
    // hint about small files.
    EXPECT_EQ(QuarantineText::purgeNow("Big", 2'000'000, 4),
              "Now: Big (" + Format::bytes(2'000'000) + ")");
    EXPECT_EQ(QuarantineText::purgeNow("Big", 2'000'000, 5),
              "Now: Big (" + Format::bytes(2'000'000) +
                  ") \u00b7 5 s so far; folders with many small files take a while");
    EXPECT_EQ(QuarantineText::purgeHeadline(2, 3), "Deleting for good: 2 of 3");
}

TEST(SystemRowBusy, LabelsFollowTheBusyKeyAndTheActivity) {
    const auto one = entry("/var/log/a", 1);
    const auto other = entry("/var/log/b", 1);
    EXPECT_EQ(systemRowBusy(one, std::nullopt, std::nullopt), std::nullopt);
    // The key "*" stands for all rows at once, so the row is busy although its own id is not
    // named, and the label needs no activity text.
    EXPECT_EQ(systemRowBusy(one, std::string("*"), std::nullopt), "Deleting\u2026");
    // When the key is the row's own id, the activity text decides between the two labels.
    EXPECT_EQ(systemRowBusy(one, one.id(), std::string("Putting \u201ca\u201d back")),
              "Putting back\u2026");
    EXPECT_EQ(systemRowBusy(one, one.id(), std::string("Deleting \u201ca\u201d permanently")),
              "Deleting\u2026");
    // The two entries share stamp and size, so the path alone has to keep this row from looking
    // busy.
    EXPECT_EQ(systemRowBusy(other, one.id(), std::nullopt), std::nullopt);
}

TEST(QuarantineText, Sentences) {
    const std::string size12 = Format::bytes(1'200'000'000);
    // The pairs cover the switch between singular and plural, zero counts and combined states. A
    // negative size, as in subtitle(1, -5), is shown as zero bytes. An unread journal must not
    // read as "Empty" although its counts are zero. When journal items and found items are both
    // present, the second sentence drops its advice.
    const std::pair<std::string, std::string> cases[] = {
        {QuarantineText::subtitle(0, 0),
         "Empty. What you delete waits here first, so you can put it back."},
        {QuarantineText::subtitle(3, 1'200'000'000),
         "3 items, " + size12 +
             ". They stay on this disk, and can be put back, until you empty the quarantine."},
        {QuarantineText::subtitle(1, -5),
         "1 item, " + Format::bytes(0) +
             ". It stays on this disk, and can be put back, until you empty the quarantine."},
        {QuarantineText::subtitle({.foundCount = 1, .foundBytes = 0}),
         "1 item, " + Format::bytes(0) +
             " was found in the quarantine folder, not in its journal. It stays on this disk "
             "until you put it back or empty the quarantine."},
        {QuarantineText::subtitle({.journalUnread = true}),
         "The journal could not be read, so what the quarantine holds is not listed; it is kept "
         "as it is."},
        {QuarantineText::subtitle({.foundCount = 2, .foundBytes = 1'200'000'000}),
         "2 items, " + size12 +
             " were found in the quarantine folder, not in its journal. They stay on this disk "
             "until you put them back or empty the quarantine."},
        {QuarantineText::subtitle({.count = 1, .bytes = 0, .foundCount = 1, .foundBytes = 0}),
         "1 item, " + Format::bytes(0) +
             ". It stays on this disk, and can be put back, until you empty the quarantine. 1 "
             "item, " +
             Format::bytes(0) + " was found in the quarantine folder, not in its journal."},
        {QuarantineText::subtitle({.count = 3, .bytes = 1'200'000'000}),
         QuarantineText::subtitle(3, 1'200'000'000)},
        {QuarantineText::foundTitle(1),
         "1 item found in the quarantine folder, not in its journal"},
        {QuarantineText::foundPlace(std::string("~/Downloads/a.bin")), "From ~/Downloads/a.bin"},
        {QuarantineText::foundPlace(std::nullopt),
         "Where it came from was not recorded; choose a folder."},
        {QuarantineText::removedSegment(0), "Removed"},
        {QuarantineText::removedSegment(2), "Removed 2"},
        {QuarantineText::emptyButton(1'200'000'000), "Empty and free " + size12 + "\u2026"},
        {QuarantineText::emptyAllButton(1, 500'000'000),
         "Delete 1 item and free " + Format::bytes(500'000'000)},
        {QuarantineText::emptyAllButton(3, 1'200'000'000), "Delete all 3 items and free " + size12},
        {QuarantineText::emptyAllMessage(false),
         "This cannot be undone. Everything in the quarantine is deleted for good."},
        {QuarantineText::emptyAllMessage(true),
         "This cannot be undone. Everything in the quarantine is deleted for good. The system "
         "items ask for your administrator password."},
        {QuarantineText::expiredTitle(1, 30), "1 item has been here longer than 30 days"},
        {QuarantineText::expiredTitle(2, 30), "2 items have been here longer than 30 days"},
        {QuarantineText::expiredMessage(1, 0),
         "Kestrin never empties the quarantine by itself. Deleting it for good frees " +
             Format::bytes(0) + "."},
        {QuarantineText::expiredAction(1), "Delete it for good\u2026"},
        {QuarantineText::expiredAction(2), "Delete them for good\u2026"},
        {QuarantineText::purgeTitle(1, "a.log"), "Delete \u201ca.log\u201d for good?"},
        {QuarantineText::purgeTitle(2, "a.log"), "Delete 2 items for good?"},
        {QuarantineText::restoreTitle("a.log"), "Put back \u201ca.log\u201d?"},
        {QuarantineText::searchCount(0, 12), "0 of 12"},
        {QuarantineText::systemSummary(1, 2'000'000'000),
         "1 system item, " + Format::bytes(2'000'000'000) +
             ", moved away with administrator rights. They still use disk space until they are "
             "deleted permanently. Restoring and deleting ask for your administrator password."},
        {QuarantineText::systemSummary(3, 0).substr(0, 16), "3 system items, "},
        {QuarantineText::deleteEntryTitle("a.log"), "Permanently delete a.log?"},
        {QuarantineText::deleteEntryMessage("/var/log/a.log"),
         "/var/log/a.log\n\nThis cannot be undone. The system asks for your administrator "
         "password."},
        {QuarantineText::nothingMatches("  "), "Nothing matches \u201c  \u201d"},
        {QuarantineText::categoryTitle(DataCategory::unknown), "Unclassified"},
        {QuarantineText::categoryTitle(DataCategory::appBinary), "Applications"},
    };
    for (const auto& [made, expected] : cases) {
        EXPECT_EQ(made, expected);
    }
    // A set keeps one copy of equal titles, so two categories sharing a title would leave it
    // smaller than the table.
    std::set<std::string> titles;
    for (const auto& [category, raw] : dataCategoryTexts) {
        titles.insert(QuarantineText::categoryTitle(category));
    }
    EXPECT_EQ(titles.size(), dataCategoryTexts.size()) << "one title per category";
}

TEST(QuarantineRowSymbol, TellsAFileFromAFolderByWhatWasOnDiskNotByItsCategory) {
    struct Case {
        std::string path;
        bool isDirectory;
        DataCategory category;
        std::string symbol;
    };
    // The two pip cases share a category but differ in isDirectory, and so in symbol. The
    // application category changes the symbol of a folder in the last case.
    const std::vector<Case> cases = {
        {"/home/u/notes.txt", false, DataCategory::unknown, "doc"},
        {"/home/u/.cache/pip/wheel.whl", false, DataCategory::packageCache, "doc"},
        {"/home/u/debug.log", false, DataCategory::log, "doc"},
        {"/home/u/.cache/pip", true, DataCategory::packageCache, "folder"},
        {"/home/u/Projects", true, DataCategory::unknown, "folder"},
        {"/opt/Tool.app", true, DataCategory::appBinary, "square.grid.2x2"},
    };
    for (const auto& one : cases) {
        // The builder's path is replaced but its title stays "item1" in all cases, so the title
        // cannot be what tells them apart.
        QuarantinedItem made = item(1, 100);
        made.originalPath = one.path;
        made.identity.isDirectory = one.isDirectory;
        made.category = one.category;
        EXPECT_EQ(itemSymbol(made), one.symbol) << one.path;
    }
}

} // namespace
} // namespace orvane
