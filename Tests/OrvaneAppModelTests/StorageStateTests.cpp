/*
 * Tests small parts of the storage state that need neither an open model nor files on disk. Values
 * are built in memory and compared directly: default and equality rules of plain records, the
 * exchange of a graph between two threads, and the exact wording and trimming of texts. The
 * sentences are compared in full, so any change of wording has to be made here too.
 */
#include "OrvaneApp/Model/Apps/GraphBox.hpp"
#include "OrvaneApp/Model/Index/BrowseRow.hpp"
#include "OrvaneApp/Model/Index/IndexSearchQuery.hpp"
#include "OrvaneApp/Model/Index/ScanSummaryText.hpp"
#include "OrvaneApp/Model/Storage/StorageServices.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace orvane {
namespace {

TEST(StorageServices, StartsEmpty) {
    const StorageServices missing;
    EXPECT_EQ(missing.index, nullptr);
    EXPECT_FALSE(missing.initError.has_value());
}

// The id comes from the item alone, so a row whose classification changes keeps its identity and
// yet compares as different.
TEST(BrowseRow, IsIdentifiedByItsItemAndEqualOnlyWhenBothPartsAre) {
    BrowseRow first;
    first.item.id = 7;
    first.item.path = "/home/a";
    BrowseRow second = first;
    EXPECT_EQ(first, second);
    second.classification.title = "Another title";
    EXPECT_EQ(first.id(), second.id());
    EXPECT_NE(first, second);
}

TEST(GraphBox, AReaderGetsTheOldOrTheNewGraphWhole) {
    GraphBox box;
    // Each app carries the number of apps in its graph, so a graph can be checked by itself: three
    // apps must all be called app.3, and any other name there would show a mixture.
    auto graphOf = [](std::size_t apps) {
        auto graph = std::make_shared<OwnershipGraph>();
        for (std::size_t index = 0; index < apps; ++index) {
            InstalledApp app;
            app.bundleID = "app." + std::to_string(apps);
            graph->apps.push_back(std::move(app));
        }
        return std::shared_ptr<const OwnershipGraph>(std::move(graph));
    };
    // The reader uses the graph without a null check, so one must be stored before its thread
    // starts.
    box.store(graphOf(1));
    std::atomic<bool> done = false;
    std::atomic<int> mixed = 0;
    std::thread reader([&] {
        while (!done) {
            // The reader's own pointer keeps this graph alive during the loop, even when the
            // writer stores another one meanwhile.
            const auto graph = box.graph();
            const auto expected = "app." + std::to_string(graph->apps.size());
            for (const auto& app : graph->apps) {
                mixed += app.bundleID != expected;
            }
        }
    });
    for (std::size_t round = 0; round < 2000; ++round) {
        // The sizes run from 1 to 5 and start again, so neighbouring graphs always differ: round 4
        // stores five apps, round 5 stores one.
        box.store(graphOf(1 + round % 5));
    }
    // Must come before join(), which would otherwise wait for a loop that never ends.
    done = true;
    reader.join();
    EXPECT_EQ(mixed, 0);
}

struct SummaryCase {
    const char* name;
    std::int64_t items;
    std::int64_t allocated;
    std::int64_t denied;
    bool saturated;
    const char* sentence;
};

class ScanSummarySentence : public ::testing::TestWithParam<SummaryCase> {};

TEST_P(ScanSummarySentence, ReadsAsTheScanEnded) {
    const auto& given = GetParam();
    ScanSummary summary;
    summary.itemsScanned = given.items;
    summary.allocatedBytes = given.allocated;
    summary.deniedDirectories = given.denied;
    summary.hardLinkTableSaturated = given.saturated;
    // The same for each case, which is why each sentence says 2s.
    summary.duration = 2;
    EXPECT_EQ(ScanSummaryText::finished(summary), given.sentence);
}

// Sizes are in decimal units: 5,000,000 bytes read as 5.00 MB. A negative size reads as 0 B, and
// the note on unreadable folders comes before the one on hard links.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanSummarySentence,
    ::testing::Values(
        SummaryCase{"plain", 1234567, 5'000'000, 0, false,
                    "Scanned 1,234,567 items in 2s: 5.00 MB on disk."},
        SummaryCase{"negativeBytesAreZero", 3, -10, 0, false,
                    "Scanned 3 items in 2s: 0 B on disk."},
        SummaryCase{"unreadableThenHardLinks", 12000, 1'000'000'000, 3, true,
                    "Scanned 12,000 items in 2s: 1.00 GB on disk. Some folders could not be read, "
                    "so totals are lower bounds. Very many hard links: some may be counted "
                    "twice."},
        // The count is the unreadable-folders notice's, of the index as it is now.
        SummaryCase{"oneUnreadable", 1, 0, 1, false,
                    "Scanned 1 items in 2s: 0 B on disk. A folder could not be read, so totals "
                    "are lower bounds."},
        SummaryCase{"manyUnreadableWithoutTheirNumber", 1, 0, 1234, false,
                    "Scanned 1 items in 2s: 0 B on disk. Some folders could not be read, so "
                    "totals are lower bounds."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScanSummarySentence, CancelledAndFailedScansSaySo) {
    EXPECT_EQ(ScanSummaryText::cancelled(),
              "Scan cancelled. Folders that were finished are in the index; the rest keep their "
              "previous data.");
    EXPECT_EQ(ScanSummaryText::failed("The disk is full."), "Scan failed: The disk is full.");
}

// Wide and no-break spaces at the ends go too, while spaces between words, line ends and
// characters such as % and _ stay. A query of spaces alone becomes empty.
TEST(IndexSearchQuery, TrimsSpacesAndTabsButNotLineEnds) {
    const std::pair<const char*, const char*> cases[] = {
        {"  50%_off  ", "50%_off"},
        {"\t report\t", "report"},
        {"\u00a0\u2003name\u3000", "name"},
        {"two words", "two words"},
        {"   ", ""},
        {"\nline\n", "\nline\n"},
        {"", ""},
    };
    for (const auto& [query, trimmed] : cases) {
        EXPECT_EQ(trimmedSearchQuery(query), trimmed) << query;
    }
}

} // namespace
} // namespace orvane
