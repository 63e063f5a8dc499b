/*
 * Checks which notifications the quarantine area sends when its state changes, and what it lists
 * from the start. The first test makes one change after another and counts what reaches the
 * storage side. The second hands over two sets of lists and watches the signal of each list. The
 * third puts a manifest on disk and makes a new model over it. The items are built by hand, so no
 * file is moved into a quarantine.
 */
#include "OrvaneApp/Model/Quarantine/QuarantineStateInjection.hpp"
#include "OrvaneStorage/SystemQuarantine/SystemQuarantine.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/StorageNotifications.hpp"

#include <QSignalSpy>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace orvane {
namespace {

QuarantinedItem itemNamed(std::int64_t id, const std::string& path) {
    QuarantinedItem item;
    item.id = id;
    item.originalPath = path;
    item.allocatedSize = 4096;
    return item;
}

UnjournalledItem foundItem() {
    UnjournalledItem item;
    item.batchID = "batch";
    return item;
}

// A screen that still follows the storage side as a whole sees every change of the area.
TEST(QuarantineArea, EachChangeAlsoNotifiesTheStorageSide) {
    testing::AppModelFixture fixture;
    auto& model = fixture.model();
    auto& quarantine = model.quarantine();
    const struct {
        const char* name;
        std::function<void()> change;
    } cases[] = {
        {"quarantineUnreadFolder", [&] { quarantine.journalUnread("/data/Quarantine"); }},
        {"quarantine", [&] { inject(quarantine).setQuarantine({itemNamed(1, "/home/u/a")}); }},
        {"quarantineBytes", [&] { inject(quarantine).setQuarantineBytes(4096); }},
        {"foundInQuarantine", [&] { inject(quarantine).setFoundInQuarantine({foundItem()}); }},
        {"expired", [&] { inject(quarantine).setExpired({itemNamed(1, "/home/u/a")}); }},
        {"recovery", [&] { inject(quarantine).setRecovery(RecoveryReport{}); }},
        {"restoring", [&] { inject(quarantine).setRestoring({1}); }},
        {"purging", [&] { inject(quarantine).setPurging({1}); }},
        {"purgeProgress",
         [&] { inject(quarantine).setPurgeProgress(PurgeProgress::starting(1, 10, Date(5))); }},
        {"systemQuarantine",
         [&] { inject(quarantine).setSystemQuarantine({SystemData::QuarantinedEntry{}}); }},
        {"systemQuarantineBusy", [&] { inject(quarantine).setSystemQuarantineBusy("*"); }},
        {"helperBusy", [&] { inject(quarantine).setHelperBusy(true); }},
        {"sysHelperInstalled", [&] { inject(quarantine).setSysHelperInstalled(true); }},
    };
    for (const auto& given : cases) {
        // A new counter for each case, so only that case's change is counted although all cases
        // share one model. A count of 2 would mean that a single change woke the storage side
        // twice.
        testing::StorageNotifications storage(model);
        given.change();
        EXPECT_EQ(storage.count(), 1) << given.name;
    }
}

// A refresh hands over every list it read; the lists that did not change wake nobody.
TEST(QuarantineArea, PublishedListsNotifyOnlyWhereTheyChanged) {
    testing::AppModelFixture fixture;
    auto& quarantine = fixture.model().quarantine();
    // The byte total fits the items: two of 4096 make 8192.
    const QuarantineLists first{.items = {itemNamed(1, "/home/u/a"), itemNamed(2, "/home/u/b")},
                                .found = {},
                                .bytes = 8192,
                                .expired = {itemNamed(1, "/home/u/a")}};
    quarantine.showLists(first);
    EXPECT_EQ(quarantine.quarantine(), first.items);
    EXPECT_EQ(quarantine.quarantineBytes(), 8192);
    EXPECT_EQ(quarantine.expired(), first.expired);

    // The spies are attached after the first lists were shown, so they count only what the second
    // handover causes.
    QSignalSpy items(&quarantine, &QuarantineModel::quarantineDidChange);
    QSignalSpy bytes(&quarantine, &QuarantineModel::quarantineBytesDidChange);
    QSignalSpy expired(&quarantine, &QuarantineModel::expiredDidChange);
    QuarantineLists second = first;
    // The second set differs only in its empty expired list. Items and bytes are equal to what is
    // shown, so the expected counts are 0, 0 and 1.
    second.expired.clear();
    quarantine.showLists(second);
    EXPECT_EQ(items.count(), 0);
    EXPECT_EQ(bytes.count(), 0);
    EXPECT_EQ(expired.count(), 1);
    EXPECT_TRUE(quarantine.expired().empty());
}

// The area lists what the system quarantine's manifest lists when it is made.
TEST(QuarantineArea, StartsWithTheSystemQuarantineAsItsManifestLists) {
    testing::AppModelFixture fixture;
    EXPECT_TRUE(fixture.model().quarantine().systemQuarantine().empty());

    const std::vector<SystemData::QuarantinedEntry> entries{
        {"20251206-101500", "/var/cache/old", 4096, true, Date(1'765'000'000)},
        {"20251206-101500", "/var/log/big.log", 8192, false, Date(1'765'000'001)}};
    auto services = fixture.services();
    // Points the system root into the fixture's own folder, so the manifest is not looked for in
    // the real system.
    services.systemRoot = (fixture.folder.path() / "system").string();
    // The two parts are joined as strings, because the path operator / would drop the system root
    // if the second part were absolute.
    const std::filesystem::path folder = services.systemRoot + SystemData::quarantineRoot();
    std::filesystem::create_directories(folder);
    // The stream is a temporary, so the manifest is written out and closed at the end of this
    // statement, before the model reads it.
    std::ofstream(folder / "manifest.json") << SystemData::encodeManifest(entries);
    // A second model is needed because the fixture's own was made before the manifest existed.
    AppModel model(std::move(services), fixture.clock);
    EXPECT_EQ(model.quarantine().systemQuarantine(), entries);
}

} // namespace
} // namespace orvane
