/*
 * Checks the summaries and listings the service draws from a scanned home: the overview,
 * categories, cleanup candidates, children and snapshots. Tests choose the rule packs and change
 * the index, the clock, the volume or the snapshot list through the fixture, then compare the
 * service with the planner's own proposals or with fixed values. The last two tests damage the
 * database, once before the service is made and once after, because the first must throw while the
 * second must still give answers.
 */
#include "OrvaneCore/Database/DatabaseError.hpp"
#include "ServiceTestSupport.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::plannerPack;
using testing::plannerRule;

constexpr std::size_t MiB = 1024 * 1024;
// This note closes the list in each overview whose notes are checked; any other note stands before
// it.
const std::string apfsNote =
    "Reclaimable figures are estimates: the file system may share blocks between copies, "
    "hard links and snapshots, so the space actually freed is measured after the fact.";

// Only the cache rule is built with this helper. The log and document rules come straight from
// plannerRule and do not get the owner name set here.
StorageRule selectable(std::string id, std::vector<std::string> patterns,
                       DataCategory category = DataCategory::cache) {
    StorageRule rule = plannerRule(std::move(id), std::move(patterns), category);
    rule.ownerName = "Tool";
    return rule;
}

// A home with pre-selected caches, a log folder for review, and a document folder holding a
// cache of its own.
struct OverviewFixture : testing::ServiceFixture {
    // The sizes fix the orders expected below: cache is the largest of the three caches with 3
    // MiB, while docs is the largest child of the home with 2 + 2 = 4 MiB. The folder tiny stays
    // under the 1 MiB floor used for proposals.
    OverviewFixture() {
        file("cache/big/blob", 3 * MiB);
        file("cache2/blob", 2 * MiB);
        file("logs/app.log", 2 * MiB);
        file("docs/report.pdf", 2 * MiB);
        file("docs/cache/blob", 2 * MiB);
        file("tiny/blob", 4096);
        scanTree();
    }
    // The document rule covers ~/docs and the cache rule covers ~/docs/cache inside it, so the
    // same 2 MiB belong to two proposals. The tests on double counting depend on this overlap.
    std::vector<RulePack> packs() const {
        return {
            plannerPack({selectable("t.cache", {"~/cache", "~/cache2", "~/docs/cache"}),
                         plannerRule("t.logs", {"~/logs"}, DataCategory::log, RiskLevel::medium),
                         plannerRule("t.docs", {"~/docs"}, DataCategory::userDocument)})};
    }
    std::unique_ptr<StorageService> fixtureService() const { return service(packs()); }
};

TEST(StorageServiceOverview, EmptyIndex) {
    testing::ServiceFixture f;
    const StorageOverview overview = f.service()->overview(nullptr, 20);
    EXPECT_FALSE(overview.hasScanData);
    EXPECT_FALSE(overview.lastScan.has_value());
    EXPECT_EQ(overview.indexedItems, 0);
    EXPECT_TRUE(overview.topLevel.empty());
    EXPECT_TRUE(overview.categories.empty());
    EXPECT_EQ(overview.estimatedReclaimableBytes, 0);
    EXPECT_EQ(overview.reclaimCertainty, ReclaimCertainty::unknown);
    // The order matters here: the missing scan is reported before the general note.
    EXPECT_EQ(overview.notes, (std::vector<std::string>{"No scan has been run yet.", apfsNote}));
    EXPECT_EQ(overview.pendingChanges, 0);
    EXPECT_FALSE(overview.volume.has_value());
    const JSONValue json = toJSON(overview);
    EXPECT_EQ(json["lastScan"], nullptr);
    EXPECT_EQ(json["volume"], nullptr);
}

TEST(StorageServiceOverview, FixtureHomeTotals) {
    OverviewFixture f;
    f.machine->volume = testing::volumeOf(10'000, 4'000);
    // One folder marked as changed since the scan is what the single pending change below counts.
    f.scan.index->markDirty(f.at("logs"), false, Date(5));
    const auto service = f.fixtureService();
    const StorageOverview overview = service->overview(nullptr, 20);

    EXPECT_TRUE(overview.hasScanData);
    ASSERT_EQ(overview.scannedRoots.size(), 1U);
    EXPECT_EQ(overview.lastScan, overview.scannedRoots.front().scannedAt);
    EXPECT_EQ(overview.indexedItems, f.scan.index->itemCount());
    EXPECT_EQ(overview.volume, testing::volumeOf(10'000, 4'000));
    EXPECT_EQ(overview.pendingChanges, 1);
    EXPECT_EQ(overview.notes, std::vector<std::string>{apfsNote});
    ASSERT_EQ(overview.topLevel.size(), 1U);
    EXPECT_EQ(overview.topLevel.front().path, f.scan.root);

    // The expected totals are added up here from the planner's proposals, with the floor of 1 MiB
    // and the limit of 2000 that the service is expected to use itself.
    const auto proposals = service->planner().proposals(nullptr, 1'048'576, true, false, 2000, {});
    std::map<DataCategory, CategoryTotal> expected;
    std::vector<CleanupProposal> selected;
    for (const CleanupProposal& p : proposals) {
        // Selected proposals are collected before the skip below, so the overall total takes in
        // each of them, whereas the category sums leave out those that contain others.
        if (p.autoSelectable) {
            selected.push_back(p);
        }
        // Counting both ~/docs with 4 MiB and the cache inside it with 2 MiB would count the inner
        // 2 MiB twice.
        if (p.containsOtherProposals) {
            continue;
        }
        CategoryTotal& total = expected[p.classification.category];
        total.category = p.classification.category;
        total.allocatedBytes += p.size.allocated;
        total.estimatedReclaimableBytes += p.size.estimatedReclaimable;
        total.itemCount += 1;
        total.autoSelectableBytes += p.autoSelectable ? p.size.estimatedReclaimable : 0;
    }
    // The document folder holds the third cache: it counts nowhere, the cache inside it does.
    ASSERT_EQ(expected.count(DataCategory::userDocument), 0U);
    ASSERT_EQ(expected.at(DataCategory::cache).itemCount, 3);
    ASSERT_EQ(expected.count(DataCategory::log), 1U);
    // The log folder could be reclaimed but carries a medium risk, so it adds to the estimate and
    // nothing to the pre-selected bytes.
    EXPECT_EQ(expected.at(DataCategory::log).autoSelectableBytes, 0);
    EXPECT_GT(expected.at(DataCategory::log).estimatedReclaimableBytes, 0);
    ASSERT_EQ(overview.categories.size(), expected.size());
    // The caches hold 3 + 2 + 2 = 7 MiB against 2 MiB of logs, so they lead the list.
    EXPECT_EQ(overview.categories.front(), expected.at(DataCategory::cache));
    for (std::size_t i = 1; i < overview.categories.size(); ++i) {
        EXPECT_GE(overview.categories[i - 1].allocatedBytes, overview.categories[i].allocatedBytes);
    }
    ASSERT_FALSE(selected.empty());
    EXPECT_EQ(overview.estimatedReclaimableBytes,
              CleanupPlanner::totals(selected).estimatedReclaimable);
    EXPECT_EQ(overview.reclaimCertainty, CleanupPlanner::totals(selected).certainty);
    EXPECT_EQ(toJSON(overview, DateForm::iso8601).decode<StorageOverview>().categories,
              overview.categories);
}

TEST(StorageServiceOverview, TopLimitAndUnreadableFolders) {
    OverviewFixture f;
    IndexedItem denied = *f.scan.index->item(f.at("tiny"));
    // The flag is set on the stored row only; the folder on disk stays readable, and the count
    // must come from the index.
    denied.flags.insert(ItemFlags::denied);
    f.scan.index->upsert(denied);
    const auto service = f.fixtureService();
    // Limits of zero and below give an empty list here, unlike the candidate limit, which is
    // raised to one. A limit of 50 still gives one entry because only one root was scanned.
    EXPECT_TRUE(service->overview(nullptr, 0).topLevel.empty());
    EXPECT_EQ(service->overview(nullptr, 50).topLevel.size(), 1U);
    EXPECT_EQ(service->overview(nullptr, -3).topLevel.size(), 0U);
    EXPECT_EQ(service->overview(nullptr, 20).unreadableDirectories, 1);
}

TEST(StorageServiceOverview, NoProposalSelectedLeavesTheCertaintyUnknown) {
    OverviewFixture f;
    // With the medium-risk rule alone a category is listed but nothing is pre-selected, and the
    // certainty of an empty selection has to be unknown.
    const auto service = f.service(std::vector<RulePack>{
        plannerPack({plannerRule("t.logs", {"~/logs"}, DataCategory::log, RiskLevel::medium)})});
    const StorageOverview overview = service->overview(nullptr, 20);
    ASSERT_EQ(overview.categories.size(), 1U);
    EXPECT_EQ(overview.categories.front().autoSelectableBytes, 0);
    EXPECT_EQ(overview.estimatedReclaimableBytes, 0);
    EXPECT_EQ(overview.reclaimCertainty, ReclaimCertainty::unknown);
}

TEST(StorageServiceSnapshots, ListedAtMostOncePerFiveMinutes) {
    testing::ServiceFixture f;
    const auto service = f.service();
    service->overview(nullptr, 20);
    f.machine->now = f.machine->now.addingSeconds(10);
    service->overview(nullptr, 20);
    // The clock now stands 10 + 289.9 = 299.9 seconds after the first listing, so the stored one
    // is still used. The further 0.1 seconds reach exactly 300, which is enough for a new listing.
    // The overview and the snapshot report share the stored one.
    f.machine->now = f.machine->now.addingSeconds(289.9);
    service->snapshotReport();
    EXPECT_EQ(f.machine->listings, 1);
    f.machine->now = f.machine->now.addingSeconds(0.1);
    service->snapshotReport();
    EXPECT_EQ(f.machine->listings, 2);
}

TEST(StorageServiceSnapshots, OnlyListedSnapshotsCount) {
    OverviewFixture f;
    // The list is available but empty, so its note must not appear in the overview.
    f.machine->snapshots = {.available = true, .snapshots = {}, .note = "Nothing pins space."};
    EXPECT_EQ(f.fixtureService()->overview(nullptr, 20).notes, std::vector<std::string>{apfsNote});

    // Here the flag says unavailable while a snapshot is listed, and the note does appear: the
    // list decides, not the flag. The new listing is seen because a new service is made, with no
    // stored listing from the one before.
    f.machine->snapshots = {.available = false, .snapshots = {"@snap"}, .note = "Snapshots pin."};
    const auto service = f.fixtureService();
    const StorageOverview overview = service->overview(nullptr, 20);
    EXPECT_EQ(overview.notes, (std::vector<std::string>{"Snapshots pin.", apfsNote}));
    ASSERT_EQ(overview.topLevel.size(), 1U);
    // Blocks pinned by a snapshot are not freed by deleting files, so the estimate for the root is
    // marked as probably too high.
    EXPECT_EQ(overview.topLevel.front().reclaimCertainty, ReclaimCertainty::likelyLower);
}

TEST(StorageServiceCategories, OneCategoryLargestFirst) {
    OverviewFixture f;
    const auto service = f.fixtureService();
    const auto caches = service->categoryItems(DataCategory::cache, nullptr, {});
    ASSERT_EQ(caches.size(), 3U);
    EXPECT_EQ(caches.front().path, f.at("cache"));
    for (std::size_t i = 1; i < caches.size(); ++i) {
        EXPECT_GE(caches[i - 1].size.allocated, caches[i].size.allocated);
    }
    // The document folder contains another proposal and is therefore left out even when its own
    // category is asked for.
    EXPECT_TRUE(service->categoryItems(DataCategory::userDocument, nullptr, {}).empty());
    EXPECT_TRUE(service->categoryItems(DataCategory::media, nullptr, {}).empty());
    // The last argument excludes paths: without ~/cache, two of the three caches remain.
    EXPECT_EQ(service->categoryItems(DataCategory::cache, nullptr, {f.at("cache")}).size(), 2U);
}

TEST(StorageServiceCandidates, LimitIsClampedToOneAndTwoThousand) {
    OverviewFixture f;
    const auto service = f.fixtureService();
    // A limit of 10,000 is cut to 2000, so the answer must equal the planner's for that limit.
    const auto all = service->cleanupCandidates(10'000, nullptr, true, {});
    EXPECT_EQ(all, service->planner().proposals(nullptr, 1'048'576, true, false, 2000, {}));
    // With fewer than two proposals the single results below would not show that the limit was
    // applied.
    ASSERT_GE(all.size(), 2U);
    EXPECT_EQ(service->cleanupCandidates(0, nullptr, true, {}).size(), 1U);
    EXPECT_EQ(service->cleanupCandidates(-7, nullptr, true, {}).size(), 1U);
    // Passing false leaves out the proposals that need a look first, such as the log folder.
    for (const CleanupProposal& p : service->cleanupCandidates(100, nullptr, false, {})) {
        EXPECT_TRUE(p.autoSelectable);
    }
}

TEST(StorageServiceChildren, ExactPathsOnlyLargestFirst) {
    OverviewFixture f;
    const auto service = f.fixtureService();
    // Unlike directoryDetails, this call does not expand "~". It matches the stored path exactly
    // and answers an unknown one with an empty list.
    EXPECT_TRUE(service->children("~", 10).empty());
    EXPECT_TRUE(service->children(f.at("nowhere"), 10).empty());
    const auto children = service->children(f.home, 100);
    // The five are cache, cache2, logs, docs and tiny; the 1 MiB floor for proposals does not
    // apply to children.
    ASSERT_EQ(children.size(), 5U);
    EXPECT_EQ(children.front().path, "~/docs");
    for (std::size_t i = 1; i < children.size(); ++i) {
        EXPECT_GE(children[i - 1].allocatedBytes, children[i].allocatedBytes);
    }
    EXPECT_EQ(service->children(f.home, 2).size(), 2U);
}

TEST(StorageServiceConstruction, FailsWhenTheHistoryTablesCannotBeMade) {
    testing::ServiceFixture f;
    // A table of that name with other columns stands in the way of the history's own, and the
    // error has to leave the constructor instead of yielding a service without history.
    f.scan.db().execute("CREATE TABLE snapshots (unrelated TEXT)");
    EXPECT_THROW(f.service(), DatabaseError);
}

TEST(StorageServiceFallbacks, AnUnreadableItemTableGivesEmptyAnswers) {
    OverviewFixture f;
    const std::int64_t denied = 3;
    f.scan.db().execute("UPDATE roots SET denied = ?", {denied});
    const auto service = f.fixtureService();
    // The table is renamed only after the service exists, so the failure hits the queries and not
    // the construction. The roots table stays intact, which is why the overview still knows of a
    // scan and takes its count of unreadable folders from there.
    f.scan.db().execute("ALTER TABLE items RENAME TO items_elsewhere");

    const StorageOverview overview = service->overview(nullptr, 20);
    EXPECT_TRUE(overview.hasScanData);
    EXPECT_TRUE(overview.topLevel.empty());
    EXPECT_TRUE(overview.categories.empty());
    EXPECT_EQ(overview.reclaimCertainty, ReclaimCertainty::unknown);
    EXPECT_EQ(overview.indexedItems, 0);
    EXPECT_EQ(overview.unreadableDirectories, denied);
    EXPECT_TRUE(service->categoryItems(DataCategory::cache, nullptr, {}).empty());
    EXPECT_TRUE(service->cleanupCandidates(10, nullptr, true, {}).empty());
    EXPECT_TRUE(service->children(f.home, 10).empty());
    // A failed read gives the same reason as a path that was never indexed, so a caller cannot
    // tell the two apart.
    EXPECT_EQ(service->directoryDetails(f.home, 10).reason,
              "This path is not in the scanned index. Either it was not scanned, it is smaller "
              "than the indexing threshold, or it does not exist.");
}

} // namespace
} // namespace orvane
