/*
 * Checks the part of the model that holds the storage index: its state at the start, the
 * notifications its changes send, and what is in place when a scan ends. The first two tests use a
 * light fixture and set state directly through the injection helper. The last one runs a real
 * developer scan over files on disk and records what a follower sees at the moment the end is
 * signalled.
 */
#include "OrvaneApp/Model/Index/DuplicateBox.hpp"
#include "OrvaneApp/Model/Index/IndexStateInjection.hpp"
#include "OrvaneApp/Model/Index/ScanSummaryText.hpp"
#include "StorageModelSupport.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/StorageNotifications.hpp"

#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace orvane {
namespace {

TEST(IndexArea, StartsAtAQuickScanWithAnEmptyDuplicateBoxOfItsOwn) {
    testing::AppModelFixture first;
    testing::AppModelFixture second;
    EXPECT_EQ(first.model().index().scanKind(), ScanKind::quick);
    // No value means that no search has run, which is not the same as a search that found no
    // duplicates.
    EXPECT_FALSE(first.model().index().duplicateBox()->groups().has_value());
    EXPECT_NE(first.model().index().duplicateBox(), second.model().index().duplicateBox());
}

// A screen that still follows the storage side as a whole sees every change of the area.
TEST(IndexArea, EachChangeAlsoNotifiesTheStorageSide) {
    testing::AppModelFixture fixture;
    auto& model = fixture.model();
    auto index = inject(model.index());
    IndexedItem folder;
    folder.id = 2;
    folder.path = "/home/u/Projects";
    folder.kind = ItemKind::directory;
    ScanProgress progress;
    progress.itemsScanned = 10;
    // The changes are stored as functions and run later one at a time, so that each can be watched
    // by a counter of its own. They capture the locals above by reference.
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"overview", [&] { index.setOverview(StorageOverview{}); }},
        {"systemData", [&] { index.setSystemData(SystemDataExplanation{}); }},
        {"unreadableFolders",
         [&] {
             index.setUnreadableFolders({{"/var/lib/private", UnreadableReason::onlyRoot}});
         }},
        {"loading", [&] { index.setLoading(true); }},
        {"scanning", [&] { index.setScanning(true); }},
        {"scanKind", [&] { index.setScanKind(ScanKind::developer); }},
        {"progress", [&] { index.setProgress(progress); }},
        {"scanTask", [&] { index.setScanTask(TaskHandle()); }},
        {"scanMessage", [&] { index.setScanMessage("Scanned."); }},
        {"crumbs", [&] { index.setCrumbs({folder}); }},
        {"rows",
         [&] {
             index.setRows({BrowseRow{folder, {}}});
         }},
        {"roots", [&] { index.setRoots({folder}); }},
        {"searchResults", [&] { index.setSearchResults(std::vector<BrowseRow>{}); }},
        {"systemItems", [&] { index.setSystemItems({SystemData::Item{}}); }},
    };
    for (const auto& given : cases) {
        // Created anew for each change, so the count belongs to that change alone. It has to be
        // exactly one: zero would leave a screen out of date, and more would make it refresh
        // needlessly.
        testing::StorageNotifications storage(model);
        given.change();
        EXPECT_EQ(storage.count(), 1) << given.name;
    }
}

using IndexAreaScan = testing::StorageModelTest;

// The shell follows a scan's end with a refresh that rebuilds the Clean up list; what it and
// any other follower read is the scan's own end.
TEST_F(IndexAreaScan, FollowersOfAScansEndFindItsSentenceAndSummaryInPlace) {
    writeFile("Projects/alpha/data.bin", 2 * mebibyte);
    openedModel();
    struct Seen {
        bool scanning = true;
        std::optional<std::string> message;
        bool summarised = false;
    };
    std::vector<Seen> seen;
    // Connected before the scan starts, so its end cannot be missed. The state is copied inside
    // the handler because the refresh that follows may change it before the test gets to look.
    QObject::connect(&model().index(), &IndexModel::scanEnded, [&] {
        seen.push_back(
            {index().scanning(), index().scanMessage(), index().lastSummary().has_value()});
    });
    model().index().startScan(ScanKind::developer);
    finish();

    // A single end per scan; a second signal would make followers refresh twice.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].scanning);
    ASSERT_TRUE(seen[0].summarised);
    // Compares the sentence seen at the signal with one built from the summary as it stands after
    // the refresh, so the two must describe the same scan.
    EXPECT_EQ(seen[0].message, ScanSummaryText::finished(*index().lastSummary()));
    EXPECT_FALSE(index().loading()) << "the refresh the shell started has landed";
}

} // namespace
} // namespace orvane
