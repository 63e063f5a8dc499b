/*
 * Puts questions about single folders, single applications and the scan history to the service and
 * compares the answers with the index, the rules engine or fixed texts. The fixtures write a small
 * home and scan it in their constructors, so a test starts with a filled index, adjusts the
 * fixture where needed and then asks it for a service. The dependency tests add an ownership graph
 * built by hand and pass it with each call. The history tests start from an empty index instead,
 * because they also check the answer given before any scan was recorded.
 */
#include "ServiceTestSupport.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace orvane {
namespace {

// These texts are compared whole with the reason in the answer, so a change of wording in the
// service has to be repeated here.
const std::string notAbsolute = "Not an absolute path (or it contains '..').";
const std::string notIndexed = "This path is not in the scanned index. Either it was not scanned, "
                               "it is smaller than the indexing threshold, or it does not exist.";

struct DetailsFixture : testing::ServiceFixture {
    DetailsFixture() {
        // The sizes rise from 4096 to 20480 bytes, which makes part4 the largest child and the one
        // expected first.
        for (int i = 0; i < 5; ++i) {
            file("Documents/part" + std::to_string(i), 4096 * static_cast<std::size_t>(i + 1));
        }
        // This folder is the sixth child of Documents, after the five files; the file inside it is
        // not a child and must not be counted.
        file("Documents/sub/deep", 4096);
        file("app-data/state", 64 * 1024);
        file("shared-data/blob", 32 * 1024);
        file("Apps/Tool.app/bin", 128 * 1024);
        file("applications/editor.desktop", 4096);
        // The scan comes last because the index knows only what was on disk when it ran.
        scanTree();
    }
};

// An empty reason means that the folder must be found; otherwise the reason is the exact refusal
// expected.
struct TypedPathCase {
    std::string typed;
    std::optional<std::string> reason;
};

TEST(StorageServiceDetails, TypedPathsAreCheckedTrimmedAndExpanded) {
    DetailsFixture f;
    const auto service = f.service();
    // White space around the path is dropped, including the no-break space and the line separator.
    // Only a plain "~" is expanded, so "~root" counts as a relative path, and ".." is refused even
    // where it leads back to a scanned folder. The 5000 spaces before "/" would trim to one
    // character but are still too long, so the length is measured on the text as typed.
    const TypedPathCase cases[] = {
        {"  ~/Documents\n", std::nullopt},
        {"~", std::nullopt},
        {"\u00A0~/Documents\u2028", std::nullopt},
        {f.at("Documents") + "/./", std::nullopt},
        {"~root/Documents", notAbsolute},
        {"Documents", notAbsolute},
        {f.at("Documents") + "/../Documents", notAbsolute},
        {"", notAbsolute},
        {f.at("absent"), notIndexed},
        {std::string(5000, ' ') + "/", "Path too long."},
        {"/" + std::string(4096, 'a'), "Path too long."},
    };
    for (const TypedPathCase& c : cases) {
        const DirectoryDetails details = service->directoryDetails(c.typed, 10);
        EXPECT_EQ(details.found, !c.reason.has_value()) << c.typed;
        EXPECT_EQ(details.reason, c.reason) << c.typed;
        if (!details.found) {
            // The comparison of the whole value shows that a refusal carries nothing besides its
            // reason.
            EXPECT_EQ(details, DirectoryDetails::notFound(*c.reason));
        }
    }
    // The home is shown in its short form in the answer too, not as the full path it was expanded
    // to.
    EXPECT_EQ(service->directoryDetails("~", 10).item->path, "~");
}

TEST(StorageServiceDetails, FolderWithItsChildren) {
    DetailsFixture f;
    const auto service = f.service();
    const DirectoryDetails details = service->directoryDetails("~/Documents", 3);
    ASSERT_TRUE(details.found);
    EXPECT_EQ(details.item->path, "~/Documents");
    EXPECT_EQ(details.item->kind, ItemKind::directory);
    EXPECT_EQ(details.scannedAt, f.scan.index->item(f.at("Documents"))->scannedAt);
    EXPECT_FALSE(details.evidence.empty());
    // The evidence must be what the engine gives for the full path, although the answer shows the
    // short one.
    EXPECT_EQ(details.evidence, f.engine()->classify(f.at("Documents")).evidence);
    EXPECT_EQ(details.totalChildren, 6);
    ASSERT_EQ(details.children.size(), 3U);
    EXPECT_EQ(details.children.front().path, "~/Documents/part4");
    // A limit of 0 is raised to 1, and a limit of 1000 returns the six children there are. The
    // total of 6 above is independent of the limit, so a caller can tell that a list was cut.
    EXPECT_EQ(service->directoryDetails("~/Documents", 0).children.size(), 1U);
    EXPECT_EQ(service->directoryDetails("~/Documents", 1000).children.size(), 6U);

    const JSONValue json = toJSON(details);
    EXPECT_EQ(json.decode<DirectoryDetails>(), details);
    // Absent values are written as explicit nulls, while the list stays an empty array, so a
    // reader of the JSON finds the same keys either way.
    const JSONValue missing = toJSON(DirectoryDetails::notFound("x"));
    EXPECT_EQ(missing["item"], nullptr);
    EXPECT_EQ(missing["scannedAt"], nullptr);
    EXPECT_EQ(missing["children"]->serialized(), "[]");
}

// Adds two applications and the items owned by the first. One item was never scanned, one is
// shared with the second application and one belongs to the first alone, so each needs different
// treatment in the totals.
struct DependencyFixture : DetailsFixture {
    OwnershipGraph graph;
    DependencyFixture() {
        InstalledApp app = testing::plannerApp("org.example.Tool", "Tool");
        app.path = f_at("Apps/Tool.app");
        BundleComponent helper;
        helper.bundleID = "org.example.Tool.Helper";
        app.components.push_back(helper);
        graph.apps.push_back(app);
        graph.apps.push_back(testing::plannerApp("org.example.Other", "Other"));
        // The items stand in the reverse of the order expected in the answer, so a service that
        // merely copied the list would fail.
        graph.owned["org.example.Tool"] = {
            testing::ownedItem(f_at("not-scanned"), Confidence::low),
            testing::ownedItem(f_at("shared-data"), Confidence::medium, {"org.example.Other"}),
            testing::ownedItem(f_at("app-data"), Confidence::high),
        };
    }
    std::string f_at(const std::string& relative) const { return at(relative); }
};

TEST(StorageServiceDependencies, SizesFromTheLastScanWithoutSharedItems) {
    DependencyFixture f;
    const auto service = f.service();
    // Sizes are read from the index because the space allocated for a file depends on the file
    // system, not just on the bytes written.
    const std::int64_t appData = f.scan.index->item(f.at("app-data"))->allocatedSize;
    const std::int64_t shared = f.scan.index->item(f.at("shared-data"))->allocatedSize;
    // The exact identifier, one in other letter case with white space around it, and that of a
    // component inside the bundle all lead to the same application.
    for (const std::string typed :
         {"org.example.Tool", " ORG.EXAMPLE.tool\n", "org.example.Tool.Helper"}) {
        const AppDependencies deps = service->appDependencies(typed, f.graph);
        ASSERT_TRUE(deps.found) << typed;
        EXPECT_EQ(deps.app->bundleID, "org.example.Tool");
        // Only app-data counts: shared-data has a known size but is shared, and not-scanned has no
        // size to add.
        EXPECT_EQ(deps.attributedBytes, appData);
        EXPECT_EQ(deps.bundleBytes, f.scan.index->item(f.at("Apps/Tool.app"))->allocatedSize);
        ASSERT_EQ(deps.items.size(), 3U);
        // The expected order runs from 64 KiB over 32 KiB to no size, and equally from high over
        // medium to low confidence, so this data does not tell the two sort keys apart.
        EXPECT_EQ(deps.items[0].path, "~/app-data");
        EXPECT_EQ(deps.items[1].path, "~/shared-data");
        EXPECT_TRUE(deps.items[1].shared);
        EXPECT_EQ(deps.items[1].allocatedBytes, shared);
        EXPECT_EQ(deps.items[2].path, "~/not-scanned");
        // An item outside the scan has no size at all, which is different from a size of zero.
        EXPECT_FALSE(deps.items[2].allocatedBytes.has_value());
        EXPECT_EQ(deps.note, "Sizes are from the last scan; items without a size were not covered "
                             "by it. Shared items are listed but not counted in the total.");
    }
    // The second application has no owned entry in the graph. It is still found, and being named
    // as a sharer of shared-data does not put that item in its list.
    const AppDependencies other = service->appDependencies("org.example.Other", f.graph);
    EXPECT_TRUE(other.found);
    EXPECT_TRUE(other.items.empty());
    EXPECT_FALSE(other.bundleBytes.has_value());
}

// A desktop entry is only the launcher of its application: its own few bytes, scanned or not,
// are never given as the application's size.
TEST(StorageServiceDependencies, ADesktopEntryIsNotTheApplicationsSize) {
    DependencyFixture f;
    // The entry has to be in the index first; otherwise the missing size below would prove
    // nothing.
    ASSERT_TRUE(f.scan.index->item(f.at("applications/editor.desktop")));
    InstalledApp editor = testing::plannerApp("org.example.Editor", "Editor");
    editor.path = f.at("applications/editor.desktop");
    f.graph.apps.push_back(editor);
    const AppDependencies deps = f.service()->appDependencies("org.example.Editor", f.graph);
    ASSERT_TRUE(deps.found);
    EXPECT_FALSE(deps.bundleBytes.has_value());
}

TEST(StorageServiceDependencies, UnknownOrOverlongIdentifiers) {
    DependencyFixture f;
    const std::string longID = "org." + std::string(197, 'x');  // 201 characters
    const std::string fitting = "org." + std::string(196, 'y'); // 200 characters
    // Both identifiers are in the graph, so only the length can make the difference between them.
    f.graph.apps.push_back(testing::plannerApp(longID, "Long"));
    f.graph.apps.push_back(testing::plannerApp(fitting, "Fitting"));
    const auto service = f.service();
    // With the space and the line break the text has 202 characters, yet it is found: here the
    // limit of 200 applies after trimming, unlike the limit for typed paths.
    EXPECT_TRUE(service->appDependencies(" " + fitting + "\n", f.graph).found);
    for (const std::string& typed :
         {" " + longID + " ", std::string("org.unknown"), std::string()}) {
        EXPECT_EQ(service->appDependencies(typed, f.graph), AppDependencies::notFound()) << typed;
    }
    // Optional values become null, while the list, the note and the byte total keep their empty or
    // zero form.
    const JSONValue json = toJSON(AppDependencies::notFound());
    EXPECT_EQ(json["app"], nullptr);
    EXPECT_EQ(json["bundleBytes"], nullptr);
    EXPECT_EQ(json["items"]->serialized(), "[]");
    EXPECT_EQ(json["note"]->serialized(), "\"\"");
    EXPECT_EQ(json["attributedBytes"]->serialized(), "0");
}

TEST(StorageServiceHistory, ReportOfRecordedScans) {
    testing::ServiceFixture f;
    const auto service = f.service();
    const StorageHistoryReport none = service->storageHistory(7);
    EXPECT_FALSE(none.available);
    EXPECT_TRUE(none.scans.empty());
    EXPECT_EQ(none.note, "No scans recorded yet.");
    EXPECT_EQ(none.changes.note, "No storage scan has been recorded yet.");

    f.file("grows/blob", 4096);
    f.scanTree();
    ScanSummary summary;
    summary.kind = ScanKind::fullHome;
    summary.roots = {f.scan.root};
    const Date now = f.machine->now;
    // The same summary is passed each time, so the growth reported later can come only from the
    // index, which has to be rescanned before the next record is made.
    service->history().recordSnapshot(summary, 0, 100, {}, nullptr, std::nullopt,
                                      now.addingSeconds(-4000));
    f.file("grows/more", 60 * 1024 * 1024);
    f.scanTree();
    service->history().recordSnapshot(summary, 0, 100, {}, nullptr, std::nullopt,
                                      now.addingSeconds(-3000));
    service->history().recordSnapshot(summary, 0, 100, {}, nullptr, std::nullopt,
                                      now.addingSeconds(-10));

    // Anything shorter than 0.04 days, or not a number, looks back 3456 seconds.
    for (const double days :
         {0.0, -5.0, 0.039, std::nan(""), -std::numeric_limits<double>::infinity()}) {
        const StorageHistoryReport report = service->storageHistory(days);
        EXPECT_TRUE(report.available) << days;
        // The cut-off lies 3456 seconds back, so the record at 4000 seconds is the latest one old
        // enough to compare with. Were 0 days taken literally, the record made 10 seconds ago
        // would qualify.
        EXPECT_EQ(report.changes.from, now.addingSeconds(-4000)) << days;
        EXPECT_EQ(report.note,
                  "History consists of 3 recorded scan(s); sizes between scans are not known.");
        ASSERT_FALSE(report.changes.entries.empty());
        EXPECT_EQ(report.changes.entries.front().path, f.at("grows"));
    }
    // A week reaches before every scan; huge values stay finite times.
    for (const double days : {7.0, 1e300, std::numeric_limits<double>::infinity()}) {
        const StorageHistoryReport report = service->storageHistory(days);
        // Three scans are recorded, but none is old enough to compare with, and that alone makes
        // the report unavailable.
        EXPECT_FALSE(report.available) << days;
        EXPECT_EQ(report.changes.note.rfind("No scan data exists from before ", 0), 0U) << days;
    }
    // Seven days are 7 * 86400 = 604800 seconds, and the note names that moment.
    EXPECT_NE(service->storageHistory(7).changes.note.find(now.addingSeconds(-604800).iso8601()),
              std::string::npos);
    const StorageHistoryReport report = service->storageHistory(1);
    EXPECT_EQ(toJSON(report).decode<StorageHistoryReport>(), report);
}

TEST(StorageServiceHistory, WatchGapsAreOneLineEach) {
    testing::ServiceFixture f;
    const Date start = *Date::fromISO8601("2024-03-01T10:00:00Z");
    f.scan.index->recordWatchGap(start.addingSeconds(-100), start, "Queue overflow.");
    // The end lies 3600.7 seconds after the start but is shown as 11:00:00: the fraction is cut
    // off, not rounded up.
    f.scan.index->recordWatchGap(start, start.addingSeconds(3600.7), "Watcher stopped.");
    const auto gaps = f.service()->storageHistory(1).watchGaps;
    ASSERT_EQ(gaps.size(), 2U);
    // The later gap comes first, although it was recorded second.
    EXPECT_EQ(gaps.front(), "2024-03-01T10:00:00Z \u2013 2024-03-01T11:00:00Z: Watcher stopped.");
}

} // namespace
} // namespace orvane
