/*
 * Checks how the space a volume reports as used is split into what a scan accounted for and what
 * stays unexplained, and which explanatory parts are listed beside those figures. The explainer
 * tests pass in made-up volume, swap and snapshot figures and compare numbers, labels and whole
 * sentences. The last test goes through the storage service, which has to collect the same inputs
 * from its index and the fake machine. Order matters there: the tree is scanned first, then the
 * index and machine are changed, then the explanation is requested.
 */
#include "OrvaneStorage/Service/SystemDataExplainer.hpp"
#include "ServiceTestSupport.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::volumeOf;

// The note is expected back as the detail of the "Local snapshots" part, which is listed even
// though there are no snapshots.
const SnapshotReport snapshotsNote{.available = true, .snapshots = {}, .note = "No snapshots."};

std::vector<std::string> labelsOf(const SystemDataExplanation& explanation) {
    std::vector<std::string> labels;
    for (const auto& part : explanation.parts) {
        labels.push_back(part.label);
    }
    return labels;
}

TEST(SystemDataExplainer, FiguresAndSummary) {
    // Used is total minus available, 500 - 100 = 400 GB, and taking off the 300 GB scanned leaves
    // 100 GB unattributed. With no denied folders and no swap files, two parts remain.
    const auto explanation =
        SystemDataExplainer::explain(volumeOf(500'000'000'000, 100'000'000'000), 300'000'000'000, 0,
                                     0, {}, true, snapshotsNote, {});
    EXPECT_EQ(explanation.volumeUsed, 400'000'000'000);
    EXPECT_EQ(explanation.attributedByScan, 300'000'000'000);
    EXPECT_EQ(explanation.unattributed, 100'000'000'000);
    EXPECT_EQ(explanation.summary,
              "The volume reports 400 GB used; the scan attributes 300 GB to files it could read. "
              "The remaining 100 GB is not a measurement of \u201cSystem Data\u201d \u2014 it is "
              "the part Kestrin cannot attribute, for the reasons listed.");
    EXPECT_EQ(labelsOf(explanation),
              (std::vector<std::string>{"Local snapshots", "System-managed storage"}));
    EXPECT_EQ(explanation.parts.front().detail, "No snapshots.");
}

struct FigureCase {
    std::int64_t total, available, scanned;
    std::int64_t used, unattributed;
};

TEST(SystemDataExplainer, FiguresNeverGoBelowZero) {
    const FigureCase cases[] = {
        {1000, 400, 700, 600, 0},   // the scan found more than the volume reports
        {1000, 1200, 10, 0, 0},     // more available than total
        {1000, 400, -50, 600, 600}, // a negative scan figure is shown as 0
    };
    for (const FigureCase& c : cases) {
        const auto e = SystemDataExplainer::explain(volumeOf(c.total, c.available), c.scanned, 0,
                                                    std::nullopt, {}, true, snapshotsNote, {});
        EXPECT_EQ(e.volumeUsed, c.used);
        EXPECT_EQ(e.unattributed, c.unattributed);
        // The scan figure comes back as it was given, even 700 against 600 used, or -50. The floor
        // at zero applies to the two derived figures.
        EXPECT_EQ(e.attributedByScan, c.scanned);
    }
}

TEST(SystemDataExplainer, EveryPartInItsOrder) {
    // Two swap files add up to 30 + 12 = 42, and purgeable is the third volume figure minus the
    // available one, 250 - 100 = 150. The 4 denied folders and the false flag bring in the two
    // parts about unread space.
    const auto all =
        SystemDataExplainer::explain(volumeOf(1000, 100, 250), 10, 4, std::nullopt, {}, false,
                                     snapshotsNote, {{"/swapfile", 30}, {"/swap2", 12}});
    EXPECT_EQ(labelsOf(all),
              (std::vector<std::string>{"Swap and sleep image", "Purgeable", "Local snapshots",
                                        "Folders Kestrin may not read", "Not scanned",
                                        "System-managed storage"}));
    EXPECT_EQ(all.parts[0].bytes, 42);
    EXPECT_TRUE(all.parts[0].measured);
    EXPECT_EQ(all.parts[1].bytes, 150);
    // The size of the snapshots is unknown, so bytes stays empty; a 0 would read as a measured
    // result.
    EXPECT_FALSE(all.parts[2].measured);
    EXPECT_FALSE(all.parts[2].bytes.has_value());

    // Purgeable is listed when the important figure exceeds the available 100. Unknown, equal (100
    // - 100 = 0) and lower (50 - 100 = -50) all leave it out, as a swap total of 0 does for the
    // swap part.
    for (const std::optional<std::int64_t> important :
         {std::optional<std::int64_t>(), {100}, {50}}) {
        const auto e = SystemDataExplainer::explain(volumeOf(1000, 100, important), 0, 0, 0, {},
                                                    true, snapshotsNote, {{"/swap", 0}});
        EXPECT_EQ(labelsOf(e),
                  (std::vector<std::string>{"Local snapshots", "System-managed storage"}));
    }
    const JSONValue part = toJSON(all.parts[2]);
    // Label, detail and measured remain: an empty size is left out as a key, and looking it up
    // still compares equal to null.
    EXPECT_EQ(part.objectValue()->size(), 3U);
    EXPECT_EQ(part["bytes"], nullptr);
    EXPECT_EQ(toJSON(all).decode<SystemDataExplanation>(), all);
}

TEST(SystemDataExplainer, TheRootReserveIsAPartButNotUsedSpace) {
    auto volume = volumeOf(1000, 400);
    // The reserve comes off the used figure, 1000 - 400 - 50 = 550, so it must not be counted
    // again in the unattributed 550 - 300 = 250.
    volume.reservedBytes = 50;
    const auto e = SystemDataExplainer::explain(volume, 300, 0, 0, {}, true, snapshotsNote, {});
    EXPECT_EQ(e.volumeUsed, 550);
    EXPECT_EQ(e.unattributed, 250);
    EXPECT_EQ(labelsOf(e), (std::vector<std::string>{"Reserved for the administrator",
                                                     "Local snapshots", "System-managed storage"}));
    EXPECT_TRUE(e.parts[0].measured);
    EXPECT_EQ(e.parts[0].bytes, 50);
}

// An empty inHome means the split is unknown, which gives a different sentence from a known 0.
struct DetailCase {
    std::int64_t count;
    std::optional<std::int64_t> inHome;
    std::vector<std::string> examples;
    std::string detail;
};

TEST(SystemDataExplainer, DeniedDetailSentences) {
    const std::string head5 = "5 folder(s) could not be read, so their size is unknown.";
    const std::string inHome =
        " of them are in your home folder, where their permissions keep them closed.";
    // The second sentence depends on inHome: 2 of 5 leaves "the other 3", 5 of 5 leaves nobody
    // else to mention, and 0 or unknown have wordings of their own. Examples appear just where
    // folders outside the home are counted, and at most three are named, so "/d" is dropped.
    const DetailCase cases[] = {
        {5,
         2,
         {"/Library/A", "/private/var/db"},
         head5 + " 2" + inHome +
             " The other 3 belong to the system or to other accounts (/Library/A, /private/var/db) "
             "and "
             "stay closed to every app."},
        {5, 5, {"/Library/A"}, head5 + " 5" + inHome},
        {5,
         0,
         {},
         head5 + " None of them is in your home folder: they belong to the system or to other "
                 "accounts, which their permissions keep closed to this account."},
        {5,
         0,
         {"/a", "/b", "/c", "/d"},
         head5 + " None of them is in your home folder: they belong to the system or to other "
                 "accounts (/a, /b, /c), which their permissions keep closed to this account."},
        {5,
         std::nullopt,
         {"/Library/A"},
         head5 +
             " Their permissions keep them closed: they belong to the system or to other users, "
             "or their owner has locked them."},
    };
    for (const DetailCase& c : cases) {
        EXPECT_EQ(SystemDataExplainer::deniedDetail(c.count, c.inHome, c.examples), c.detail);
    }
}

TEST(SystemDataExplainer, ExamplesAreTheMostFrequentKeysOutsideHome) {
    std::vector<std::string> paths;
    // Gives each path numbered children, so the counts below are counts of denied items under one
    // shared key.
    const auto add = [&](const std::string& path, int times) {
        for (int i = 0; i < times; ++i) {
            paths.push_back(path + "/" + std::to_string(i));
        }
    };
    add("/Library/Caches/Beta", 3);
    add("/Library/Caches/Alpha", 3);
    add("/opt/x/y", 2);
    add("/var/db/z", 5);
    add("/home/anna/private", 9);
    paths.push_back("/private/db");
    // Keys are the first three path components, ranked by count and then by name: z has 5, Alpha
    // precedes Beta at 3 each, and "/opt/x/y" with 2 misses the limit of three. The 9 under the
    // home folder are left out.
    EXPECT_EQ(
        SystemDataExplainer::deniedExamples(paths, "/home/anna"),
        (std::vector<std::string>{"/var/db/z", "/Library/Caches/Alpha", "/Library/Caches/Beta"}));
    // Paths with fewer than three components serve as their own keys, down to the root itself.
    EXPECT_EQ(SystemDataExplainer::deniedExamples({"/private/db", "/"}, "/home/anna"),
              (std::vector<std::string>{"/", "/private/db"}));
}

TEST(StorageServiceSystemData, GathersItsFiguresFromTheIndex) {
    testing::ServiceFixture f;
    f.file("data/blob", 64 * 1024);
    f.file("data/locked/x", 4096);
    f.scanTree();
    const auto service = f.service();
    // Scanning alone is not enough for an explanation; the volume and swap figures are set further
    // down.
    EXPECT_FALSE(service->systemDataExplanation().has_value());

    // Edits a copy, so the denied flag reaches the index with the upsert.
    IndexedItem locked = *f.scan.index->item(f.at("data/locked"));
    locked.flags.insert(ItemFlags::denied);
    f.scan.index->upsert(locked);
    f.machine->volume = volumeOf(1'000'000'000, 400'000'000);
    f.machine->vmFiles = {{"/swapfile", 1000}};
    const auto explanation = service->systemDataExplanation();
    ASSERT_TRUE(explanation.has_value());
    EXPECT_EQ(explanation->attributedByScan, f.scan.index->item(f.scan.root)->allocatedSize);
    EXPECT_EQ(labelsOf(*explanation),
              (std::vector<std::string>{"Swap and sleep image", "Local snapshots",
                                        "Folders Kestrin may not read", "Not scanned",
                                        "System-managed storage"}));
    // One denied folder, and it counts as inside the home folder, so no examples are passed.
    EXPECT_EQ(explanation->parts[2].detail, SystemDataExplainer::deniedDetail(1, 1, {}));

    // A root on another volume, larger than the home's, is none of this volume's used space.
    IndexedItem elsewhere = *f.scan.index->item(f.scan.root);
    // A fresh ID and a different device number make the copy a second root beside the scanned one.
    elsewhere.id = f.scan.index->reserveIDs(1);
    elsewhere.path = "/srv/other-volume";
    elsewhere.name = "other-volume";
    elsewhere.dev += 1;
    elsewhere.allocatedSize = 6'960'000'000;
    f.scan.index->upsert(elsewhere);
    // Proves the foreign root sorts first, so a service that simply took the first top-level item
    // would fail the next check.
    ASSERT_EQ(f.scan.index->topLevelItems().front().path, elsewhere.path);
    EXPECT_EQ(service->systemDataExplanation()->attributedByScan,
              f.scan.index->item(f.scan.root)->allocatedSize);
}

} // namespace
} // namespace orvane
