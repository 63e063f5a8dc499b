/*
 * Exercises comparisons between recorded storage scans, from a diff of two chosen snapshots to the
 * search for a base scan and the hunt for strong growth. Each test records snapshots through a
 * fresh fixture, giving the scanned roots, the folder sizes and a time in seconds, then asks the
 * history about them. A comparison needs roots that overlap; where they do not, the result is
 * either unavailable or built on an older scan. The notes are compared as text, so a change of
 * wording must be made here too.
 */
#include "HistoryTestSupport.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::HistoryFixture;

constexpr std::int64_t GB = 1'000'000'000;

// Keeps the order of the entries, so comparing its result checks the order of the list as well as
// its members.
std::vector<std::string> pathsOf(const std::vector<GrowthEntry>& entries) {
    std::vector<std::string> paths;
    for (const GrowthEntry& entry : entries) {
        paths.push_back(entry.path);
    }
    return paths;
}

// Neither root contains the other, so the diff is unavailable, though it still reports both scan
// times.
TEST(StorageHistoryDiff, DisjointRootsCannotBeCompared) {
    HistoryFixture f;
    const auto anna = f.snapshot({"/home/anna"}, {{"/home/anna", 5}}, 100);
    const auto bob = f.snapshot({"/home/bob"}, {{"/home/bob", 9}}, 200);
    const StorageDiff diff = f.history.diff(anna, bob, 0, false, 50);
    EXPECT_FALSE(diff.available);
    EXPECT_EQ(diff.from, Date(100));
    EXPECT_EQ(diff.to, Date(200));
    EXPECT_TRUE(diff.comparedRoots.empty());
    EXPECT_EQ(diff.note, "The two scans cover different folders, so nothing can be compared.");
}

// The older scan covers the whole volume and the newer one a single home folder, so only the
// shared part counts. `/`, `/home` and `/opt` have no counterpart in the newer scan and must not
// appear as vanished.
TEST(StorageHistoryDiff, ComparesOnlyWhatBothScansCover) {
    HistoryFixture f;
    const auto volume =
        f.snapshot({"/"}, {{"/", 100}, {"/home", 50}, {"/home/anna", 40}, {"/opt", 10}}, 100);
    const auto home = f.snapshot({"/home/anna"}, {{"/home/anna", 90}}, 200);
    const StorageDiff wide = f.history.diff(volume, home, 1, false, 50);
    EXPECT_TRUE(wide.available);
    EXPECT_EQ(wide.comparedRoots, std::vector<std::string>{"/home/anna"});
    EXPECT_EQ(pathsOf(wide.entries), std::vector<std::string>{"/home/anna"});
    EXPECT_EQ(wide.entries.front(), (GrowthEntry{"/home/anna", 40, 90, false}));

    // The older scan has no size recorded for `/home/anna/Library`, but its root covers that
    // folder, so the narrower root is still compared.
    const auto library = f.snapshot({"/home/anna/Library"}, {{"/home/anna/Library", 3}}, 300);
    EXPECT_EQ(f.history.diff(home, library, 0, false, 50).comparedRoots,
              std::vector<std::string>{"/home/anna/Library"});
}

// A folder missing from one scan counts as 0 there and is flagged approximate: `/h/new` goes from
// 0 to 6 and `/h/old` from 4 to 0. `/h` stays at 10 and falls below the minimum change of 1.
TEST(StorageHistoryDiff, FoldersOnOneSideOnlyAreApproximate) {
    HistoryFixture f;
    const auto older = f.snapshot({"/h"}, {{"/h", 10}, {"/h/old", 4}}, 100);
    const auto newer = f.snapshot({"/h"}, {{"/h", 10}, {"/h/new", 6}}, 200);
    const StorageDiff diff = f.history.diff(older, newer, 1, false, 50);
    EXPECT_EQ(diff.entries,
              (std::vector<GrowthEntry>{{"/h/new", 0, 6, true}, {"/h/old", 4, 0, true}}));
    EXPECT_EQ(diff.note,
              "Changes between two scans; anything that happened in between and was undone again "
              "is invisible.");
}

// `childChange` is what `/h/c` gains or loses while its parent `/h` grows by 10 GB; `parentKept`
// says whether `/h` must still be listed.
struct ResponsibleCase {
    std::int64_t childChange;
    bool parentKept;
};

TEST(StorageHistoryDiff, ResponsibleFoldersExplainTheirParents) {
    // The parent gives way when the child accounts for 8 of its 10 GB, and one byte less keeps it.
    // A child that shrinks by 8 GB cannot explain a parent that grew, so the sign matters as well
    // as the size.
    const ResponsibleCase cases[] = {
        {8 * GB, false}, {8 * GB - 1, true}, {-8 * GB, true}, {10 * GB, false}};
    for (const ResponsibleCase& c : cases) {
        HistoryFixture f;
        const auto older = f.snapshot({"/h"}, {{"/h", 20 * GB}, {"/h/c", 10 * GB}}, 100);
        const auto newer =
            f.snapshot({"/h"}, {{"/h", 30 * GB}, {"/h/c", 10 * GB + c.childChange}}, 200);
        const auto paths = pathsOf(f.history.diff(older, newer, 0, true, 50).entries);
        EXPECT_EQ(std::count(paths.begin(), paths.end(), "/h") == 1, c.parentKept) << c.childChange;
        EXPECT_EQ(std::count(paths.begin(), paths.end(), "/h/c"), 1) << c.childChange;
        // Without the option every changed folder stays.
        EXPECT_EQ(f.history.diff(older, newer, 0, false, 50).entries.size(), 2U);
    }
}

TEST(StorageHistoryDiff, ThresholdLimitAndNote) {
    HistoryFixture f;
    const auto older = f.snapshot({"/h"}, {{"/h", 1000}, {"/h/a", 100}, {"/h/b", 100}}, 100);
    const auto newer = f.snapshot({"/h"}, {{"/h", 1000}, {"/h/a", 150}, {"/h/b", 70}}, 200);
    // The minimum is inclusive: `/h/a` grew by exactly 50 and stays, while `/h/b` changed by 30
    // and goes.
    EXPECT_EQ(pathsOf(f.history.diff(older, newer, 50, false, 50).entries),
              std::vector<std::string>{"/h/a"});
    // Shrinking counts by its magnitude, so the loss of 30 in `/h/b` meets a minimum of 30.
    EXPECT_EQ(pathsOf(f.history.diff(older, newer, 30, false, 50).entries),
              (std::vector<std::string>{"/h/a", "/h/b"}));
    // With a limit of 1, the gain of 50 is kept and the loss of 30 is cut.
    const StorageDiff cut = f.history.diff(older, newer, 30, false, 1);
    EXPECT_EQ(pathsOf(cut.entries), std::vector<std::string>{"/h/a"});
    EXPECT_EQ(cut.note.rfind("Changes between two scans", 0), 0U);

    // The note shows sizes in decimal units: 52,428,800 bytes reads as 52.4 MB.
    EXPECT_EQ(f.history.diff(older, newer, 52'428'800, false, 50).note,
              "No folder changed by more than 52.4 MB between the two scans.");
    // A scan compared with itself, with a negative minimum and a limit of 0, lists nothing yet
    // carries the general note instead of "No folder changed".
    const StorageDiff same = f.history.diff(older, older, -5, false, 0);
    EXPECT_EQ(same.note, "Changes between two scans; anything that happened in between and was "
                         "undone again is invisible.");
    EXPECT_TRUE(same.entries.empty());
    EXPECT_EQ(f.history.diff(older, newer, 51, false, 50).entries.size(), 0U);
    EXPECT_EQ(f.history.diff(older, newer, 51, false, 50).note,
              "No folder changed by more than 51 B between the two scans.");
}

TEST(StorageHistoryChanges, NothingRecordedYet) {
    HistoryFixture f;
    const StorageDiff diff = f.history.changes(Date(100), 0);
    EXPECT_FALSE(diff.available);
    EXPECT_FALSE(diff.from.has_value());
    EXPECT_FALSE(diff.to.has_value());
    EXPECT_EQ(diff.note, "No storage scan has been recorded yet.");
}

TEST(StorageHistoryChanges, NoScanBeforeTheDateNamesTheEarliest) {
    HistoryFixture f;
    const double t = 1'767'601'800; // 2026-01-05T08:30:00Z
    f.snapshot({"/h"}, {{"/h", 1}}, t);
    // The only scan is older than the date asked for, but there is no second one to compare it
    // with. The result is unavailable, and `to` still carries that scan's time.
    const auto single = f.history.changes(Date(t + 3600), 0);
    EXPECT_FALSE(single.available);
    EXPECT_EQ(single.to, Date(t));
    EXPECT_EQ(single.note, "No scan data exists from before 2026-01-05T09:30:00Z for these folders "
                           "(earliest scan: 2026-01-05T08:30:00Z). Kestrin cannot reconstruct "
                           "sizes it never measured.");
    f.snapshot({"/h"}, {{"/h", 2}}, t + 60);
    // Two scans exist now, but the date lies one second before the first, so neither can be the
    // base. The note names the first scan, not the one a minute later.
    EXPECT_EQ(f.history.changes(Date(t - 1), 0).note,
              "No scan data exists from before 2026-01-05T08:29:59Z for these folders (earliest "
              "scan: 2026-01-05T08:30:00Z). Kestrin cannot reconstruct sizes it never measured.");
}

TEST(StorageHistoryChanges, SkipsABaseThatCoversOtherFolders) {
    HistoryFixture f;
    f.snapshot({"/h"}, {{"/h", 100}, {"/h/x", 10}}, 100);
    f.snapshot({"/elsewhere"}, {{"/elsewhere", 5}}, 200);
    f.snapshot({"/h"}, {{"/h", 100}, {"/h/x", 70}}, 300);
    // The scan at 200 is the latest before 250 but shares no folder with the newest one, so the
    // base falls back to the scan at 100. `/h/x` then grows by 60, above the minimum of 50.
    const StorageDiff diff = f.history.changes(Date(250), 50);
    EXPECT_TRUE(diff.available);
    EXPECT_EQ(diff.from, Date(100));
    EXPECT_EQ(diff.to, Date(300));
    EXPECT_EQ(diff.entries, (std::vector<GrowthEntry>{{"/h/x", 10, 70, false}}));
}

TEST(StorageHistoryGrowth, FindsStrongGrowthOnly) {
    HistoryFixture f;
    f.snapshot({"/h"}, {{"/h", 1000}, {"/h/doubled", 100}, {"/h/slow", 400}, {"/h/shrunk", 300}},
               100);
    f.snapshot({"/other"}, {{"/other", 1}}, 150);
    f.snapshot(
        {"/h"},
        {{"/h", 1000}, {"/h/doubled", 200}, {"/h/slow", 500}, {"/h/shrunk", 100}, {"/h/fresh", 60}},
        200);
    // Growth must reach both 50 bytes and half the old size. `/h/doubled` gains 100 on 100 and
    // passes; `/h/slow` gains 100 on 400, a ratio of 0.25, and does not. The scan of `/other` in
    // between must not be taken as the base.
    const auto findings = f.history.growthFindings(50, 0.5);
    EXPECT_EQ(pathsOf(findings), (std::vector<std::string>{"/h/doubled", "/h/fresh"}));
    // Growth from nothing is reported whatever the ratio.
    EXPECT_EQ(pathsOf(f.history.growthFindings(50, 1e9)), std::vector<std::string>{"/h/fresh"});
}

TEST(StorageHistoryGrowth, NeedsAnEarlierOverlappingScan) {
    HistoryFixture f;
    // Both limits are 0 here and below, so an empty result can only come from the lack of a base
    // scan.
    EXPECT_TRUE(f.history.growthFindings(0, 0).empty());
    f.snapshot({"/a"}, {{"/a", 1}}, 100);
    f.snapshot({"/b"}, {{"/b", 100}}, 200);
    EXPECT_TRUE(f.history.growthFindings(0, 0).empty());
}

TEST(StorageHistoryRecords, JSONFormsRoundTrip) {
    const StorageDiff diff{.available = true,
                           .from = Date(1.5),
                           .to = std::nullopt,
                           .comparedRoots = {"/h"},
                           .entries = {{"/h/a", 1, 2, true}},
                           .note = "n"};
    const JSONValue json = toJSON(diff);
    // The empty date compares equal to nullptr, as the unwritten delta does below, and must decode
    // to an empty optional again.
    EXPECT_EQ(json["to"], nullptr);
    // The change is computed, never written.
    EXPECT_EQ(json["entries"]->arrayValue()->front()["delta"], nullptr);
    EXPECT_EQ(json.decode<StorageDiff>(), diff);
    const StorageSnapshotInfo info{7, Date(3), ScanKind::quick, {"/x"}, 4};
    // The date is written in ISO 8601 form, and decoding reads it without being told which form
    // was used.
    EXPECT_EQ(toJSON(info, DateForm::iso8601).decode<StorageSnapshotInfo>(),
              (StorageSnapshotInfo{7, Date(3), ScanKind::quick, {"/x"}, 4}));
    // The approximate flag is missing, and that must be an error, not a silent default of false.
    EXPECT_THROW(JSONValue::parse(R"({"path":"/a","before":1,"after":2})").decode<GrowthEntry>(),
                 JSONDecodingError);
}

} // namespace
} // namespace orvane
