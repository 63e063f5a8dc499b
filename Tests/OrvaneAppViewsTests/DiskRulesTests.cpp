/*
 * Pins down the pure rules and wording behind the disk views: functions that turn volumes, index
 * rows, proposals and job states into text, button states, row lists and column layouts. No widget
 * is built; each test makes plain values, mostly through the volume, row and proposal helpers, and
 * compares the result with exact expected text or figures. Two tests go further: the kind cell
 * runs the real rule engine, and the item action tests run the removal policy, both over a
 * temporary home folder. The last part checks the widths at which columns drop out and the folder
 * trail shortens, folds and is cut.
 */
#include "OrvaneApp/Views/Disk/BrowserColumns.hpp"
#include "OrvaneApp/Views/Disk/CategorySheetRules.hpp"
#include "OrvaneApp/Views/Disk/CategoryText.hpp"
#include "OrvaneApp/Views/Disk/CrumbTrailRules.hpp"
#include "OrvaneApp/Views/Disk/DiskText.hpp"
#include "OrvaneApp/Views/Disk/FileActionRules.hpp"
#include "OrvaneApp/Views/Disk/FolderBrowserRules.hpp"
#include "OrvaneApp/Views/Disk/ItemActionRules.hpp"
#include "OrvaneApp/Views/Disk/ItemDetailText.hpp"
#include "OrvaneApp/Views/Disk/ItemLineRules.hpp"
#include "OrvaneApp/Views/Disk/RowProblemRules.hpp"
#include "OrvaneApp/Views/Disk/SpaceCardRules.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <set>

namespace orvane {
namespace {

// Builds the root volume the status line and the space card are computed from. The reserve
// defaults to zero, so tests that don't care about it see used space as simply total minus
// available.
VolumeInfo volume(std::uint64_t total, std::uint64_t available, std::uint64_t reserved = 0) {
    VolumeInfo made;
    made.name = "Macintosh HD";
    made.totalBytes = total;
    made.availableBytes = available;
    made.reservedBytes = reserved;
    made.isRoot = true;
    return made;
}

// Builds an index row whose defaults are a safe cache item. The classification title, file count,
// flags and parent stay at their own defaults, so a test that depends on one of them sets it
// afterwards.
BrowseRow row(std::int64_t id, std::string path, ItemKind kind, std::int64_t allocated,
              DataCategory category = DataCategory::cache, RiskLevel risk = RiskLevel::safe) {
    BrowseRow made;
    made.item.id = id;
    // The name must be cut out before the path is moved away on the next line. A path without a
    // slash would give itself as the name, since npos + 1 is 0.
    made.item.name = path.substr(path.find_last_of('/') + 1);
    made.item.path = std::move(path);
    made.item.kind = kind;
    made.item.allocatedSize = allocated;
    // Both sizes are the same, so a row looks uncompressed until a test sets the logical size
    // apart.
    made.item.logicalSize = allocated;
    made.classification.category = category;
    made.classification.risk = risk;
    return made;
}

// Builds a safe proposal whose id also serves as its title and last path component, so "plain"
// lives at /home/u/plain. Ids therefore have to differ within one test wherever paths are used as
// keys.
CleanupProposal proposal(std::string id, DataCategory category, std::int64_t reclaimable,
                         bool autoSelectable = true) {
    CleanupProposal made;
    made.id = std::move(id);
    // Reads the id from the built proposal, because the parameter has just been moved from.
    made.path = "/home/u/" + made.id;
    made.title = made.id;
    made.classification.category = category;
    made.size.allocated = reclaimable;
    made.size.estimatedReclaimable = reclaimable;
    made.classification.risk = RiskLevel::safe;
    made.autoSelectable = autoSelectable;
    return made;
}

TEST(CategoryTitles, EveryCategoryHasItsOwnTitle) {
    std::set<std::string_view> seen;
    // Walks the raw enum values, which works only while the categories are contiguous from 0 and
    // unknown is the last. A category added after unknown would be skipped here without any
    // failure.
    for (int raw = 0; raw <= static_cast<int>(DataCategory::unknown); ++raw) {
        const auto text = title(static_cast<DataCategory>(raw));
        EXPECT_FALSE(text.empty());
        EXPECT_TRUE(seen.insert(text).second) << text;
    }
    // The loop inserts one title per category, so this count changes when a category is added
    // before unknown; the number has to be updated together with the enum.
    EXPECT_EQ(seen.size(), 26u);
    EXPECT_EQ(title(DataCategory::unknown), "Unclassified");
    EXPECT_EQ(title(DataCategory::appBinary), "Applications");
    EXPECT_EQ(title(DataCategory::userDocument), "Documents");
    EXPECT_EQ(title(DataCategory::sharedContainer), "Shared app data");
}

TEST(DiskStatus, SaysUsedFreeWhatCanGoAndWhatWaits) {
    app::CleanupTotals totals;
    // Without a volume nothing else is reported: the 5,000 bytes waiting in the quarantine don't
    // appear in the line.
    EXPECT_EQ(diskStatusLine(std::nullopt, totals, 5'000), "Reading the disk…");
    EXPECT_EQ(diskStatusLine(volume(500'000'000'000, 100'000'000'000), totals, 0),
              "Macintosh HD: 400 GB used, 100 GB free.");
    // More space available than the volume holds must not wrap around in unsigned arithmetic: 100
    // − 200 is shown as 0 B used, while the free figure stays as given.
    EXPECT_EQ(diskStatusLine(volume(100, 200), totals, 0), "Macintosh HD: 0 B used, 200 B free.");
    // What can go is the sum of both parts, 2 GB recommended and 1 GB left to the user, which
    // gives the 3.00 GB below. With both at zero, as above, the whole sentence is left out.
    totals.recommended = 2'000'000'000;
    totals.yourCall = 1'000'000'000;
    EXPECT_EQ(diskStatusLine(volume(500'000'000'000, 100'000'000'000), totals, 4'000'000),
              "Macintosh HD: 400 GB used, 100 GB free. 3.00 GB of it can go. 4.00 MB waits in the "
              "Quarantine.");
    EXPECT_EQ(scanButtonTitle(true), "Scan again");
    EXPECT_EQ(scanButtonTitle(false), "Scan this computer");
}

// Figures as statvfs gives them for an ext4 volume whose administrator's reserve is large:
// used space is what files hold (as df says), and the reserve is named apart.
TEST(DiskStatus, UsedSpaceLeavesTheAdministratorsReserveOut) {
    // Each case gives used as total − available − reserved: 271 − 49.1 − 168 = 53.9 GB in the
    // first. The reserve gets a sentence of its own only when it isn't zero.
    const struct {
        std::uint64_t total, available, reserved;
        const char* line;
        std::int64_t cardUsed;
    } cases[] = {
        {271'000'000'000, 49'100'000'000, 168'000'000'000,
         "Macintosh HD: 53.9 GB used, 49.1 GB free. 168 GB is kept back for the administrator.",
         53'900'000'000},
        {100'000'000'000, 20'000'000'000, 5'000'000'000,
         "Macintosh HD: 75.0 GB used, 20.0 GB free. 5.00 GB is kept back for the administrator.",
         75'000'000'000},
        {100'000'000'000, 20'000'000'000, 0, "Macintosh HD: 80.0 GB used, 20.0 GB free.",
         80'000'000'000},
        // A reserve larger than what is not available leaves nothing used, never less.
        {100, 60, 50, "Macintosh HD: 0 B used, 60 B free. 50 B is kept back for the administrator.",
         0},
    };
    for (const auto& c : cases) {
        const VolumeInfo root = volume(c.total, c.available, c.reserved);
        EXPECT_EQ(diskStatusLine(root, {}, 0), c.line);
        // The card and the status line are computed by separate functions, so both are checked
        // against the same case; a change to one formula alone would make the two views disagree
        // on used space.
        const auto figures = spaceCardFigures({}, {}, root);
        EXPECT_EQ(figures.used, c.cardUsed) << c.line;
        EXPECT_EQ(figures.free, static_cast<std::int64_t>(c.available)) << c.line;
    }
}

TEST(ScanControlsText, TitlesAndDetailsOfARunningScan) {
    EXPECT_EQ(scanProgressTitle(ScanKind::custom), "Custom scan in progress");
    EXPECT_EQ(scanProgressTitle(ScanKind::fullHome), "Full home scan in progress");
    // A custom scan has no button label and a developer scan no tip, so callers have to handle an
    // empty optional instead of expecting text for every kind.
    EXPECT_FALSE(scanButtonLabel(ScanKind::custom).has_value());
    EXPECT_FALSE(scanButtonTip(ScanKind::developer).has_value());
    ScanProgress progress;
    progress.elapsed = 3;
    EXPECT_EQ(scanProgressDetail(progress, "12,345"),
              "12,345 items read in 3s. Scanning only reads.");
    // The unreadable part appears only once the count is above zero. The wording doesn't switch to
    // a singular, so one folder reads as "1 folders".
    progress.deniedDirectories = 1;
    EXPECT_EQ(scanProgressDetail(progress, "7"),
              "7 items read in 3s, 1 folders unreadable so far. Scanning only reads.");
    progress.deniedDirectories = 12345;
    EXPECT_NE(scanProgressDetail(progress, "7").find(", 12345 folders"), std::string::npos)
        << "the unreadable count is never grouped";
    EXPECT_EQ(groupedNumber(12345), "12,345");
}

TEST(SpaceCard, ShowsTheSixLargestAndCountsTheRestAndWhatCanGo) {
    std::vector<CategoryTotal> categories;
    const DataCategory kinds[] = {DataCategory::cache,      DataCategory::log,
                                  DataCategory::media,      DataCategory::backup,
                                  DataCategory::database,   DataCategory::trash,
                                  DataCategory::repository, DataCategory::installer,
                                  DataCategory::temporary,  DataCategory::simulator};
    // Sizes fall by 10 from 1000 to 910, already in the order the card shows. The first six are
    // therefore 1000, 990, 980, 970, 960 and 950, and the last four go into the rest.
    for (int i = 0; i < 10; ++i) {
        categories.push_back({kinds[i], 1000 - i * 10, 0, 1, 0});
    }
    // By far the largest entry, yet it must not take one of the six places: unclassified data is
    // left out of the shown categories however big it is, and is counted with the rest.
    categories.push_back({DataCategory::unknown, 1'000'000, 0, 1, 0});
    categories.push_back({DataCategory::appState, 0, 0, 0, 0});
    std::vector<CleanupProposal> proposals{
        proposal("a", DataCategory::cache, 5000),    // capped at the category's bytes
        proposal("b", DataCategory::simulator, 30),  // not shown: counts elsewhere
        proposal("c", DataCategory::unknown, 40),    // elsewhere too
        proposal("d", DataCategory::log, 70, false), // neither selectable nor offered
    };
    proposals.push_back(proposal("e", DataCategory::log, 20, false));
    // Being offered by the model makes a proposal count even though it isn't selectable by itself.
    // It is the only source of the 20 bytes expected for logs, as the 70 of "d" are ignored.
    proposals.back().modelOffers = true;
    proposals.push_back(proposal("f", DataCategory::log, 999));
    // A proposal that contains others is not counted, otherwise the 999 bytes would raise the logs
    // figure from 20 to 990, the cap of that category.
    proposals.back().containsOtherProposals = true;

    // The pointers are taken only after the last push_back, since growing the vector may move its
    // elements and leave earlier pointers dangling. The proposals must also outlive the call
    // below.
    std::vector<const CleanupProposal*> visible;
    for (const auto& each : proposals) {
        visible.push_back(&each);
    }
    const auto figures = spaceCardFigures(categories, visible, volume(20'000, 5'000));
    ASSERT_EQ(figures.shown.size(), 6u);
    EXPECT_EQ(figures.shown[0], (SpaceCardFigures::Shown{DataCategory::cache, 1000, 1000}));
    EXPECT_EQ(figures.shown[1], (SpaceCardFigures::Shown{DataCategory::log, 990, 20}));
    EXPECT_EQ(figures.used, 15'000);
    EXPECT_EQ(figures.free, 5'000);
    // The rest is measured against used space, not against the sum of the categories: 15,000 −
    // 5,850 = 9,150. The 1,000,000 bytes of unclassified data would otherwise push it far above
    // what the volume holds.
    EXPECT_EQ(figures.rest, 15'000 - (1000 + 990 + 980 + 970 + 960 + 950));
    // Adds the proposals whose category has no segment of its own: 30 for the simulator, which is
    // not among the six, and 40 for unclassified data.
    EXPECT_EQ(figures.restCanGo, 70);
    EXPECT_DOUBLE_EQ(figures.scale, 20'000);

    // Equal sizes keep their order; no root volume leaves a scale of 1 and no rest.
    const auto equal = spaceCardFigures(
        {{DataCategory::media, 5, 0, 1, 0}, {DataCategory::cache, 5, 0, 1, 0}}, {}, std::nullopt);
    ASSERT_EQ(equal.shown.size(), 2u);
    EXPECT_EQ(equal.shown[0].category, DataCategory::media);
    EXPECT_EQ(equal.rest, 0);
    EXPECT_DOUBLE_EQ(equal.scale, 1);
    // The proportional width would be 400 × 1 / 1,000,000 = 0.0004, so the lower limit of 2
    // applies. In the next line half of 400 is 200, and the expected segment is 2 narrower than
    // that.
    EXPECT_DOUBLE_EQ(spaceSegmentWidth(400, 1, 1'000'000), 2) << "a tiny category stays visible";
    EXPECT_DOUBLE_EQ(spaceSegmentWidth(400, 500, 1000), 198);
}

TEST(SpaceCard, NotesChooseTheirWordsByCount) {
    // A count of zero gives no note at all, so the view has nothing to show. The notes for one and
    // for several differ in noun, verb and pronoun, which is why whole sentences are compared.
    EXPECT_FALSE(unreadableNote(0).has_value());
    EXPECT_EQ(*unreadableNote(1), "1 folder could not be read; its size is not included.");
    EXPECT_EQ(*unreadableNote(3), "3 folders could not be read; their sizes are not included.");
    EXPECT_EQ(*snapshotsNote(1), "1 local snapshot exists. What is deleted now can stay on the "
                                 "disk until it expires, so the space may come free later.");
    EXPECT_EQ(*snapshotsNote(2), "2 local snapshots exist. What is deleted now can stay on the "
                                 "disk until they expire, so the space may come free later.");
    EXPECT_FALSE(canGoText(0).has_value());
    EXPECT_EQ(*canGoText(1'500'000), "1.50 MB can go");
    // An unknown size and a size of zero are told apart: no value says it can't be measured, while
    // a negative value, such as −5, is raised to zero.
    EXPECT_EQ(systemDataValue(std::nullopt), "not measurable");
    EXPECT_EQ(systemDataValue(-5), "0 B");
}

// Scan roots of one name are told apart by their paths; folders inside a root keep theirs.
TEST(FolderBrowserRules, RootsOfOneNameShowTheirPaths) {
    // Gives a row a parent, which is what separates a folder inside a scan root from the root
    // itself. Rows made without it count as roots.
    const auto inside = [](BrowseRow made, std::int64_t parent) {
        made.item.parentID = parent;
        return made;
    };
    const std::vector<BrowseRow> rows{
        row(1, "/tmp", ItemKind::directory, 10),
        row(2, "/var/tmp", ItemKind::directory, 10),
        row(3, "/home/u", ItemKind::directory, 10),
        inside(row(4, "/home/u/tmp", ItemKind::directory, 10), 3),
        inside(row(5, "/home/u/src/tmp", ItemKind::directory, 10), 3),
    };
    std::vector<std::string> names;
    for (const auto& listed :
         listedRows(rows, std::nullopt, [](const std::string&) { return false; })) {
        names.push_back(listed.item.name);
    }
    // Only the two roots called "tmp" get their full path. The root "u" is unique and stays short,
    // and rows 4 and 5 keep "tmp" although they share that name with each other and with the
    // roots.
    EXPECT_EQ(names, (std::vector<std::string>{"/tmp", "/var/tmp", "u", "tmp", "tmp"}));
    // The callback says which paths were removed. With /var/tmp gone only one root is called
    // "tmp", so names have to be compared after removed rows are filtered out, not before.
    const auto one =
        listedRows(rows, std::nullopt, [](const std::string& path) { return path == "/var/tmp"; });
    EXPECT_EQ(one[0].item.name, "tmp") << "once alone, a root keeps its last component";
}

TEST(FolderBrowserRules, ListsWithoutRemovedRowsAndTilesTheFirstSixty) {
    std::vector<BrowseRow> rows;
    for (int i = 0; i < 70; ++i) {
        // Row i gets the id i + 1, so f3 has the id 4 and f4 the id 5. Only f1 has zero bytes; the
        // others shrink from 100 to 31.
        rows.push_back(
            row(i + 1, "/home/u/f" + std::to_string(i), ItemKind::file, i == 1 ? 0 : 100 - i));
    }
    const auto removed = [](const std::string& path) { return path == "/home/u/f3"; };
    const auto listed = listedRows(rows, std::nullopt, removed);
    EXPECT_EQ(listed.size(), 69u);
    const auto tiles = browserTiles(listed);
    // The limit is applied before empty rows are dropped: the first 60 of the 69 listed rows
    // include f1, which leaves 59. Filtering first would give 60 tiles.
    EXPECT_EQ(tiles.size(), 59u) << "the first 60 listed rows, without the one of zero bytes";
    EXPECT_EQ(tiles.front().id, "1");
    // A tile carries the item's id as text and is matched by it, not by position. Removing f3
    // therefore doesn't shift the tile of f4 to another row.
    EXPECT_EQ(rowForTile(listed, "5")->item.path, "/home/u/f4");
    EXPECT_FALSE(rowForTile(listed, "4").has_value()) << "removed rows are not found";

    // When search results are given they replace the folder's own rows, so the list has one entry
    // instead of 69.
    const std::vector<BrowseRow> found{rows[0]};
    EXPECT_EQ(listedRows(rows, found, removed).size(), 1u) << "search results win";
    // The map needs the first flag set, the second clear and at least two tiles; with the flags
    // right, 1 tile is refused and 2 are accepted. A count of 20 doesn't help when either flag is
    // wrong.
    EXPECT_FALSE(browserShowsTreemap(true, false, 1));
    EXPECT_TRUE(browserShowsTreemap(true, false, 2));
    EXPECT_FALSE(browserShowsTreemap(true, true, 20));
    EXPECT_FALSE(browserShowsTreemap(false, false, 20));
    EXPECT_EQ(matchSummary(1), "1 match in the index");
    EXPECT_EQ(matchSummary(0), "0 matches in the index");
    EXPECT_EQ(*browserEmptyText(0, true), "Loading…");
    EXPECT_FALSE(browserEmptyText(3, false).has_value());

    std::vector<IndexedItem> crumbs;
    // The key starts from −1 on both sides, for no open folder and no search. Opening the folder
    // with the id 3 and having search results changes both halves, so the two pages can't share a
    // key.
    EXPECT_EQ(browserPageKey(crumbs, std::nullopt), "-1|-1");
    crumbs.push_back(rows[2].item);
    EXPECT_EQ(browserPageKey(crumbs, found), "3|1");
}

TEST(FolderBrowserRules, TintsRowsBySafetyAndOpensFoldersOnOneClick) {
    // Unclassified is decided before the risk, as the first case would otherwise be rebuildable.
    // After that safe and low share one tint, medium has its own, and high and protected share the
    // last.
    const struct {
        DataCategory category;
        RiskLevel risk;
        BrowserTint tint;
    } cases[] = {
        {DataCategory::unknown, RiskLevel::safe, BrowserTint::unclassified},
        {DataCategory::cache, RiskLevel::safe, BrowserTint::rebuildable},
        {DataCategory::cache, RiskLevel::low, BrowserTint::rebuildable},
        {DataCategory::media, RiskLevel::medium, BrowserTint::review},
        {DataCategory::media, RiskLevel::high, BrowserTint::keep},
        {DataCategory::system, RiskLevel::protected_, BrowserTint::keep},
    };
    for (const auto& c : cases) {
        Classification classification;
        classification.category = c.category;
        classification.risk = c.risk;
        EXPECT_EQ(browserTint(classification), c.tint);
    }
    // Folders and packages open even with the second argument false, where a plain file does
    // nothing. With it true, items that can't be browsed into show their details instead.
    EXPECT_EQ(rowClick(ItemKind::directory, false), RowClick::browse);
    EXPECT_EQ(rowClick(ItemKind::package, false), RowClick::browse);
    EXPECT_EQ(rowClick(ItemKind::file, false), RowClick::nothing);
    EXPECT_EQ(rowClick(ItemKind::symlink, true), RowClick::details);
    EXPECT_EQ(rowClick(ItemKind::other, true), RowClick::details);
    // Four flags give three badges, because sparse has none. The badges follow a fixed order, with
    // the unreadable ones ahead of the hard link.
    const auto badges = flagBadges(ItemFlags{ItemFlags::denied, ItemFlags::incomplete,
                                             ItemFlags::hardLinked, ItemFlags::sparse});
    ASSERT_EQ(badges.size(), 3u);
    EXPECT_EQ(badges[0].text, "unreadable");
    EXPECT_EQ(badges[1].text, "partly unreadable");
    EXPECT_EQ(badges[2].text, "hard link");
    auto folder = row(1, "/home/u/d", ItemKind::directory, 5).item;
    // A folder known to hold no files shows "0", while a plain file shows an empty cell, so the
    // kind of the item has to be looked at and not only the count.
    folder.fileCount = 0;
    EXPECT_EQ(fileCountCell(folder), "0");
    folder.fileCount = 12345;
    EXPECT_EQ(fileCountCell(folder), "12,345");
    EXPECT_EQ(fileCountCell(row(2, "/home/u/f", ItemKind::file, 5).item), "");
}

// The KIND cell over the rule engine's own verdicts on a home made here: what no rule covers
// shows no risk badge and says what it is; what a rule covers keeps its badge and category.
TEST(FolderBrowserRules, TheKindCellGivesNoRiskToWhatNoRuleCovers) {
    testing::TemporaryFolder folder;
    const std::string home = (folder.path() / "home").string();
    std::filesystem::create_directories(folder.path() / "home/Projects/site");
    std::filesystem::create_directories(folder.path() / "home/.cache/pip");
    folder.writeFile("home/Projects/notes.txt", 10);
    // The home is passed in explicitly, so the verdicts depend on the temporary folder and not on
    // the account that runs the tests.
    const RuleEngine engine(home, std::nullopt, {}, {}, std::vector<std::string>{});
    struct Case {
        std::string path;
        ItemKind kind;
        BrowserKindCell cell;
    };
    // The home and the folders in it that no rule covers have no risk at all. For the pip cache
    // the expected risk is asked of the engine itself, so the case checks that the cell passes it
    // on without fixing which level it is.
    const std::vector<Case> cases = {
        {home, ItemKind::directory, {std::nullopt, "Home folder"}},
        {home + "/Projects", ItemKind::directory, {std::nullopt, "Folder"}},
        {home + "/Projects/notes.txt", ItemKind::file, {std::nullopt, "File"}},
        {home + "/.cache/pip",
         ItemKind::directory,
         {engine.classify(home + "/.cache/pip", true).risk, "Package caches"}},
    };
    for (const auto& c : cases) {
        BrowseRow made = row(1, c.path, c.kind, 4096);
        // Replaces the helper's default of a safe cache with the engine's verdict; left in place,
        // the default would give each row a category and a risk that no rule had decided.
        made.classification = engine.classify(c.path, c.kind == ItemKind::directory);
        EXPECT_EQ(browserKindCell(made, home), c.cell) << c.path;
    }
    // A fallback that names its area says so, still without a risk it did not judge.
    BrowseRow area = row(2, "/var/lib/thing", ItemKind::directory, 4096);
    area.classification.category = DataCategory::unknown;
    area.classification.risk = RiskLevel::high;
    area.classification.title = "System data";
    EXPECT_EQ(browserKindCell(area, home), (BrowserKindCell{std::nullopt, "System data"}));
}

// The refusals of each action against a real home folder and the removal policy over it.
class ItemActionRulesTest : public ::testing::Test {
protected:
    // The policy is given the temporary home both as the home and as the only allowed root, which
    // is why paths such as /var/tmp are refused in the tests below. Calling home() here already
    // needs the folder member to exist.
    ItemActionRulesTest() : policy(home(), std::vector<std::string>{home()}, std::nullopt) {
        std::filesystem::create_directories(folder.path() / "home/Documents");
        folder.writeFile("home/Documents/report.bin", 4096);
        std::filesystem::create_directories(folder.path() / "home/Projects/app");
        folder.writeFile("home/Projects/app/data.bin", 4096);
    }
    std::string home() const { return (folder.path() / "home").string(); }
    // Makes a file row under the home with its logical and allocated sizes set apart, which the
    // compression check compares. The sizes are only claimed by the row and needn't match the 4096
    // bytes really written.
    BrowseRow file(const std::string& relative, std::int64_t logical, std::int64_t allocated,
                   RiskLevel risk = RiskLevel::low) const {
        auto made = row(1, home() + "/" + relative, ItemKind::file, allocated,
                        DataCategory::userDocument, risk);
        made.item.logicalSize = logical;
        return made;
    }

    // Has to stay declared before the policy: members are initialised in declaration order, and
    // the policy's initialiser reads this folder's path through home().
    testing::TemporaryFolder folder;
    SafetyPolicy policy;
};

TEST_F(ItemActionRulesTest, RefusalsComeInTheirOrder) {
    // A symlink is turned away by its kind for archiving and compressing, before its sizes or its
    // path matter, but it can still be deleted.
    auto link = file("Projects/app/data.bin", 4096, 4096);
    link.item.kind = ItemKind::symlink;
    EXPECT_EQ(archiveRefusal(link, policy), "Only files and folders.");
    EXPECT_EQ(compressRefusal(link, policy, true), "Only files and folders.");
    EXPECT_FALSE(deleteRefusal(link, policy).has_value());
    EXPECT_TRUE(canDelete(link, policy));

    // Both dataless and protected, to show that the actions disagree on what comes first:
    // archiving names the cloud, deleting names the protection.
    auto cloud = file("Projects/app/data.bin", 4096, 4096, RiskLevel::protected_);
    cloud.item.flags = ItemFlags::dataless;
    EXPECT_EQ(archiveRefusal(cloud, policy), "It is only in the cloud, not on this computer.");
    EXPECT_EQ(deleteRefusal(cloud, policy), "Protected: Kestrin leaves it alone.");

    auto mount = file("Projects/app", 4096, 4096);
    mount.item.kind = ItemKind::directory;
    mount.item.flags = ItemFlags::mountPoint;
    EXPECT_EQ(compressRefusal(mount, policy, true), "It is another volume mounted here.");
    EXPECT_EQ(deleteRefusal(mount, policy), "It is another volume mounted here.");
    EXPECT_FALSE(canDelete(mount, policy));
    // Now the folder is a mount point and protected at once, and the answer to a delete changes
    // from the mount to the protection. Protection is therefore checked first when deleting.
    mount.classification.risk = RiskLevel::protected_;
    EXPECT_EQ(deleteRefusal(mount, policy), "Protected: Kestrin leaves it alone.");

    // An empty file outside the allowed roots: archiving says empty, compressing asks the
    // policy first.
    auto outside = row(1, "/var/tmp/empty.bin", ItemKind::file, 0, DataCategory::log);
    outside.item.logicalSize = 0;
    EXPECT_EQ(archiveRefusal(outside, policy), "It is empty.");
    const auto policyRefusal = compressRefusal(outside, policy, true);
    ASSERT_TRUE(policyRefusal.has_value());
    EXPECT_NE(*policyRefusal, "It is empty.");
    // Compares with the policy's own message instead of a literal, so the policy's wording can
    // change without breaking this test.
    EXPECT_EQ(policyRefusal, policy.pathRefusal("/var/tmp/empty.bin")->message);

    // The limit is allocated against logical size: 800 of 1000 passes, while 799 of 1000 counts as
    // already compressed. The comparison has to stay strict for the boundary to hold.
    EXPECT_FALSE(compressRefusal(file("Documents/report.bin", 1000, 800), policy, true))
        << "exactly 80 % is not refused";
    EXPECT_EQ(compressRefusal(file("Documents/report.bin", 1000, 799), policy, true),
              "It is compressed already.");
    EXPECT_EQ(compressRefusal(file("Documents/report.bin", 1000, 1000), policy, false),
              "This kind of data does not get smaller with the system's compression (already "
              "packed, or rebuilt anyway).");
    // A volume that cannot compress says so before the advice does.
    const std::optional<std::string> ext4 = "Its disk (ext4) does not support compression.";
    // The volume's reason is returned word for word and wins whether or not compression is
    // advised. Without it, the same row was refused by the advice just above.
    EXPECT_EQ(compressRefusal(file("Documents/report.bin", 1000, 1000), policy, false, ext4), ext4);
    EXPECT_EQ(compressRefusal(file("Documents/report.bin", 1000, 1000), policy, true, ext4), ext4);
    EXPECT_EQ(archiveRefusal(file("Documents/report.bin", 4096, 4096), policy), std::nullopt);
}

TEST_F(ItemActionRulesTest, BusyLabelsAndTheConfirmationMessage) {
    std::set<std::string> removingPaths;
    ArchiveState archive;
    CompressState compress;
    const std::string path = home() + "/Documents/report.bin";
    EXPECT_FALSE(
        busyLabel(path, "report.bin", removingPaths, archive, compress, false).has_value());
    // From here on states are only added and none is cleared, so each new label proves that its
    // state wins over the earlier ones. In the end: archiving, then waiting, then moving to
    // quarantine, then compressing.
    compress.busy.insert(path);
    EXPECT_EQ(busyLabel(path, "report.bin", removingPaths, archive, compress, false),
              "Compressing…");
    removingPaths.insert(path);
    EXPECT_EQ(busyLabel(path, "report.bin", removingPaths, archive, compress, false),
              "Moving to quarantine…");
    EXPECT_EQ(busyLabel(path, "report.bin", removingPaths, archive, compress, true), "Waiting…");
    archive.busy.insert(path);
    EXPECT_EQ(busyLabel(path, "report.bin", removingPaths, archive, compress, true), "Waiting…")
        << "held by the archive job while another item is archived";
    // The running archive job is matched by the item's name, while the busy sets hold full paths.
    // Until the name matches, an item in the archive set only waits its turn.
    archive.current = "report.bin";
    EXPECT_EQ(busyLabel(path, "report.bin", removingPaths, archive, compress, true), "Archiving…");
    EXPECT_TRUE(isBusy(path, removingPaths, archive, compress));

    // A negative allocated size is shown as 0 B, and an empty classification title falls back to
    // the title of the category, here Documents.
    auto item = file("Documents/report.bin", 10, -5);
    item.classification.title = "";
    EXPECT_EQ(deleteMessage(item, home()),
              "0 B, Documents\n~/Documents/report.bin\n\nIt goes to Kestrin's quarantine and can "
              "be restored from there. The space is freed when you empty the quarantine.");
    auto atHome = row(1, home(), ItemKind::directory, 1000);
    atHome.classification.title = "Home";
    EXPECT_NE(deleteMessage(atHome, home()).find(", Home\n" + home() + "\n\n"), std::string::npos)
        << "the home folder itself is written out";
    // A shared prefix isn't enough to count as inside the home: without a slash after it, this is
    // a sibling folder and must keep its full path.
    EXPECT_EQ(tildePath(home() + "more/x", home()), home() + "more/x");
    EXPECT_EQ(tildePath(home(), home()), home());
    EXPECT_EQ(deleteTitle(""), "Delete “”?");
}

TEST(FileActionButtonsRules, RefusalsAndRunningJobsDisableTheirButtons) {
    const std::optional<std::string> refused = "No.";
    // The whole group disappears only when all three actions are refused; a single allowed one
    // keeps it visible, with the other buttons disabled and their refusals as tips.
    EXPECT_FALSE(showsFileActions(refused, refused, refused));
    EXPECT_TRUE(showsFileActions(refused, refused, std::nullopt));
    EXPECT_EQ(archiveButton(std::nullopt, true),
              (FileActionButtonState{false, FileActionText::archiveBusy}));
    // When an item is refused and a job is running too, the refusal is the tip shown, as waiting
    // for the job to end wouldn't make the action possible.
    EXPECT_EQ(archiveButton(refused, true), (FileActionButtonState{false, "No."}));
    EXPECT_EQ(archiveButton(std::nullopt, false),
              (FileActionButtonState{true, FileActionText::archiveTip}));
    EXPECT_EQ(compressButton(std::nullopt, true),
              (FileActionButtonState{false, "Another compression is running."}));
    EXPECT_EQ(deleteButton(std::nullopt),
              (FileActionButtonState{true, "Moves it to the quarantine; you can put it back from "
                                           "there."}));
    EXPECT_EQ(deleteButton(refused), (FileActionButtonState{false, "No."}));
}

TEST(RowProblemRules, OffersToQuitOnlyUnprotectedHolders) {
    ArchiveState archive;
    const std::string path = "/home/u/Project";
    EXPECT_EQ(rowQuitPart(path, "Project", archive).kind, RowQuitPart::Kind::nothing);
    // The last field marks a holder that must not be quit. The two holders differ in it, so the
    // title and the tooltip show which one was filtered out.
    OpenFiles::Holder editor{"Editor (pid 10)", std::nullopt, "Editor", {10}, false};
    OpenFiles::Holder system{"systemd (pid 1)", std::nullopt, "systemd", {1}, true};
    // The protected holder stands on both sides of the editor, so the result can't depend on its
    // position. One holder is left, which is why the title gives a name and not a count.
    archive.blockers[path] = {system, editor, system};
    auto part = rowQuitPart(path, "Project", archive);
    EXPECT_EQ(part.title, "Quit Editor");
    EXPECT_EQ(part.tooltip, "Asks them to quit, then archives “Project” again:\nEditor (pid 10)");
    EXPECT_FALSE(part.force);
    OpenFiles::Holder other{"Viewer (pid 11)", std::nullopt, "Viewer", {11}, false};
    OpenFiles::Holder third{"Shell (pid 12)", std::nullopt, "Shell", {12}, false};
    archive.blockers[path] = {editor, other, third};
    // The path alone switches the button from asking to stopping at once, and the tooltip then has
    // to warn about unsaved work. With several holders left the title counts them instead of
    // naming one.
    archive.forceNeeded.insert(path);
    part = rowQuitPart(path, "Project", archive);
    EXPECT_EQ(part.title, "Force quit all 3");
    EXPECT_TRUE(part.force);
    EXPECT_TRUE(part.tooltip.starts_with("Stops them at once, without asking (unsaved work in "
                                         "them is lost), then archives “Project” again:\n"));
    // Quitting under way wins over the force state, which is still set for this path.
    archive.quitting.insert(path);
    EXPECT_EQ(rowQuitPart(path, "Project", archive).kind, RowQuitPart::Kind::quitting);
    // With only a protected holder left there is nothing to offer, even though the path is still
    // marked as needing force.
    archive.blockers[path] = {system};
    archive.quitting.clear();
    EXPECT_EQ(rowQuitPart(path, "Project", archive).kind, RowQuitPart::Kind::nothing);
}

TEST(CategorySheetRules, CompressAllPassesOnlyItemsTheirRowsWouldCompress) {
    auto plain = proposal("plain", DataCategory::log, 10);
    auto held = proposal("held", DataCategory::log, 10);
    held.inUseBy = {"Editor", "Viewer", "Shell"};
    auto kept = proposal("kept", DataCategory::log, 10);
    kept.classification.risk = RiskLevel::protected_;
    auto packed = proposal("packed", DataCategory::log, 10);
    const std::vector<CleanupProposal> visible{plain, held, kept, packed};
    const auto paths = compressAllPaths(
        visible, [](const std::string& path) { return !path.ends_with("packed"); });
    // Three of the four fall out, each for its own reason: "held" is in use, "kept" is protected
    // and "packed" is turned down by the callback. The callback alone would have let the first two
    // through.
    EXPECT_EQ(paths, std::vector<std::string>{plain.path});
    // "plain" and "packed" remain: being hard to compress doesn't stop an item from being deleted,
    // while being in use or protected does.
    EXPECT_EQ(deletableItems(visible).size(), 2u);
    // Three programs hold the item but only the first two are named, which keeps the line short.
    EXPECT_EQ(*blockedBecause(held), "In use by Editor, Viewer; quit it to remove this");
    EXPECT_EQ(*blockedBecause(kept), "Protected: Kestrin never removes this");
    EXPECT_FALSE(blockedBecause(plain).has_value());
}

TEST(CategorySheetRules, HeaderTextsAndWhenARemovalAsksFirst) {
    const std::vector<CleanupProposal> one{proposal("a", DataCategory::cache, 1'000'000)};
    // The words after the dot depend on the category, not on the items: a rebuildable one promises
    // a new copy, while media warns even when the list is empty.
    EXPECT_EQ(categorySubtitle(one, DataCategory::cache),
              "1.00 MB in 1 place · rebuilt or downloaded again when needed");
    EXPECT_EQ(categorySubtitle({}, DataCategory::media),
              "0 B in 0 places · may hold your own data, so every removal asks first");
    // With the flag set the label gives the number, including 0; without it the number is ignored
    // and the label says all.
    EXPECT_EQ(deleteAllLabel(0, true), "Delete these 0…");
    EXPECT_EQ(deleteAllLabel(4, false), "Delete all…");
    EXPECT_EQ(deleteAllObject(1, DataCategory::cache), "1 item of Caches");
    EXPECT_EQ(deleteAllObject(2, DataCategory::log), "2 items of Logs");
    // The whole category title is put in lower case to fit into the sentence, abbreviations
    // included.
    EXPECT_EQ(collectingTitle(DataCategory::downloadedModel), "Collecting downloaded ai models");
    EXPECT_EQ(openingTitle("/home/u/Projects"), "Opening Projects");
    EXPECT_EQ(nothingMatchesTitle("zz"), "Nothing matches “zz”");
    EXPECT_EQ(nothingMatchesTitle(""), "Nothing left here");
    EXPECT_EQ(searchPrompt(false, DataCategory::trash), "Search in Trash");
    EXPECT_EQ(searchPrompt(true, DataCategory::trash), "Search in this folder");
    // The name arrives with its quotation marks already on it, so the title must not add another
    // pair.
    EXPECT_EQ(confirmTitle("“x”"), "Move “x” to the quarantine?");
    EXPECT_EQ(confirmButton(-3), "Move to the quarantine (0 B)");
    EXPECT_TRUE(isCompressible(DataCategory::unknown));
    EXPECT_FALSE(isCompressible(DataCategory::cache));
    EXPECT_TRUE(isRebuildable(DataCategory::installer));
    EXPECT_FALSE(isRebuildable(DataCategory::backup));

    auto quick = proposal("q", DataCategory::cache, 1);
    // Deleting without a question needs both a rebuildable category and no request for individual
    // confirmation. The next checks break one condition at a time.
    EXPECT_TRUE(proposalDeletesAtOnce(quick, DataCategory::cache));
    quick.requiresIndividualConfirmation = true;
    EXPECT_FALSE(proposalDeletesAtOnce(quick, DataCategory::cache));
    EXPECT_FALSE(proposalDeletesAtOnce(proposal("m", DataCategory::media, 1), DataCategory::media));

    ItemSummary child;
    child.category = DataCategory::cache;
    child.risk = RiskLevel::low;
    // A child is judged by its own category and risk: a low risk in a rebuildable category passes.
    // A document asks first even when its risk is safe, as the check after the next one shows.
    EXPECT_TRUE(childDeletesAtOnce(child));
    child.risk = RiskLevel::medium;
    EXPECT_FALSE(childDeletesAtOnce(child)) << "a riskier child of a cache folder asks first";
    child.risk = RiskLevel::safe;
    child.category = DataCategory::userDocument;
    EXPECT_FALSE(childDeletesAtOnce(child));
    // One file gives no subtitle, so the text never has to say "1 files"; larger counts are
    // grouped by thousands.
    child.fileCount = 1;
    EXPECT_FALSE(childSubtitle(child).has_value());
    child.fileCount = 1234;
    EXPECT_EQ(*childSubtitle(child), "1,234 files");

    const std::vector<ItemSummary> children{child};
    EXPECT_TRUE(visibleChildren(
                    children, {}, [](const std::string&) { return true; },
                    [](const ItemSummary&) { return true; })
                    .empty());
}

TEST(ItemLineRules, BusyLabelsAndRefusalsOfASheetRow) {
    ArchiveState archive;
    CompressState compress;
    EXPECT_FALSE(itemLineBusyLabel("/h/a", false, archive, compress, false).has_value());
    archive.busy.insert("/h/a");
    // In the busy set alone the row only waits. It changes to archiving once the current job's
    // name equals the last component of its path, here "a" for /h/a.
    EXPECT_EQ(itemLineBusyLabel("/h/a", false, archive, compress, false), "Waiting…");
    archive.current = "a";
    EXPECT_EQ(itemLineBusyLabel("/h/a", false, archive, compress, false), "Archiving…");
    compress.busy.insert("/h/b");
    // Here compressing wins over both the removal and the wait, which is the reverse of busyLabel
    // in the item actions, where those two come first. The two functions can't be swapped for each
    // other.
    EXPECT_EQ(itemLineBusyLabel("/h/b", true, archive, compress, true), "Compressing…");
    EXPECT_EQ(itemLineBusyLabel("/h/c", true, archive, compress, true), "Waiting…");
    EXPECT_EQ(itemLineBusyLabel("/h/c", true, archive, compress, false), "Moving to quarantine…");
    EXPECT_EQ(itemLineDetail(std::nullopt, "3/14/26"), "changed 3/14/26");
    EXPECT_EQ(itemLineDetail("~/x", "3/14/26"), "~/x · changed 3/14/26");

    // Stands for an archive check that finds nothing to object to, so a refusal in the archive
    // field below can only come from the protection.
    const auto noArchive = [] { return std::optional<std::string>(); };
    EXPECT_EQ(itemLineRefusals(false, true, std::nullopt, noArchive),
              (ItemLineRefusals{"Protected: Kestrin leaves it alone.",
                                "Protected: Kestrin leaves it alone.",
                                "Protected: Kestrin leaves it alone."}));
    // Removable but not offered for compression: archive and remove stay empty, and only compress
    // gets a reason.
    const auto allowed = itemLineRefusals(true, false, std::nullopt, noArchive);
    EXPECT_FALSE(allowed.archive || allowed.remove);
    EXPECT_EQ(allowed.compress, ItemActionText::doesNotShrink);
    const std::string ext4 = "Its disk (ext4) does not support compression.";
    // The disk's reason has to appear for both values of the flag; otherwise the row would blame
    // the kind of data for something the volume can't do at all.
    for (const bool offered : {true, false}) {
        EXPECT_EQ(itemLineRefusals(true, offered, std::nullopt, noArchive, ext4).compress, ext4);
    }
    EXPECT_EQ(itemLineRefusals(false, true, std::nullopt, noArchive, ext4).compress,
              "Protected: Kestrin leaves it alone.")
        << "a protected row says why first";
}

TEST(ItemDetailText, RowsFollowTheItemsKindAndWhatIsKnown) {
    auto file = row(1, "/home/u/a.bin", ItemKind::file, 2'000'000);
    file.classification.regeneration = RegenerationCost::redownload;
    file.classification.confidence = Confidence::medium;
    // Ignores its argument and returns a fixed text, so the rows don't depend on the time zone or
    // locale of the machine.
    const auto date = [](Date) { return std::string("3/14/26, 9:26 AM"); };
    auto rows = itemDetailRows(file, date);
    std::vector<std::string> keys;
    for (const auto& [key, value] : rows) {
        keys.push_back(key);
    }
    // No private size, owner or file count appears for this file, because rows without a known
    // value are left out. The order is part of the check, and the indexes used below rely on it.
    EXPECT_EQ(keys, (std::vector<std::string>{"On disk", "File size", "Modified", "Scanned",
                                              "If removed", "Classification confidence"}));
    EXPECT_EQ(rows[4].second, "has to be downloaded again");
    EXPECT_EQ(rows[5].second, "medium");
    auto folder = row(2, "/home/u/d", ItemKind::package, 1);
    folder.item.fileCount = 4321;
    // A known but negative private size keeps its row and is shown as 0 B, unlike an unknown one,
    // which has no row.
    folder.item.privateSize = -1;
    folder.classification.ownerName = "Builder";
    rows = itemDetailRows(folder, date);
    EXPECT_EQ(rows[2], (std::pair<std::string, std::string>{"Not shared with clones", "0 B"}));
    EXPECT_EQ(rows[3], (std::pair<std::string, std::string>{"Files inside", "4,321"}));
    EXPECT_EQ(rows.back(), (std::pair<std::string, std::string>{"Belongs to", "Builder"}));
    EXPECT_EQ(regenerationText(RegenerationCost::none), "recreated automatically");
    EXPECT_EQ(regenerationText(RegenerationCost::impossible), "gone for good");
    // The helper sets no title, so the category's title is used instead.
    EXPECT_EQ(itemTitle(folder.classification), "Caches");
}

} // namespace
} // namespace orvane

namespace orvane {
namespace {

// At the narrowest section area the folder rows keep a readable name: the file size gives way
// first, then the file count; the size on disk, kind and actions always stay.
TEST(BrowserColumns, ColumnsGiveWayInOrderAsTheRowNarrows) {
    using BrowserColumns::Shown;
    // The width taken by everything that never gives way, with both side insets and the shortest
    // readable name. The cases are built from the same constants, so changing a column's width
    // moves the limits and the test together.
    const int always = 2 * BrowserColumns::inset + BrowserColumns::onDisk +
                       BrowserColumns::kindGap + BrowserColumns::kind + BrowserColumns::actions +
                       BrowserColumns::details + BrowserColumns::nameMinimum;
    const struct {
        int width;
        Shown shown;
    } cases[] = {
        {2000, {true, true}},
        {always + BrowserColumns::files + BrowserColumns::fileSize, {true, true}},
        {always + BrowserColumns::files + BrowserColumns::fileSize - 1, {false, true}},
        {always + BrowserColumns::files, {false, true}},
        {always + BrowserColumns::files - 1, {false, false}},
        {0, {false, false}},
    };
    // Each limit is tried exactly and at one pixel less. At the full sum both columns show; one
    // less and the file size goes, leaving the file count until its own width no longer fits.
    for (const auto& c : cases) {
        EXPECT_EQ(BrowserColumns::shownAt(c.width), c.shown) << c.width;
    }
}

} // namespace

// Lets GoogleTest print a readable layout when a comparison fails, for example "roots 89;
// folded:whole folded:whole 40". It stands outside the unnamed namespaces because
// argument-dependent lookup from TrailFit doesn't search inside them.
void PrintTo(const TrailFit& fit, std::ostream* out) {
    *out << "roots " << (fit.roots ? std::to_string(*fit.roots) : "whole") << ";";
    for (const auto& folder : fit.folders) {
        *out << " " << (folder.shown ? "" : "folded:")
             << (folder.width ? std::to_string(*folder.width) : "whole");
    }
}

namespace {

// --- Folder trail ----------------------------------------------------------------------------

// Roots 90 wide (40 at its shortest), chevrons 10, spacing 4: each shown folder costs 18
// besides its name, and the "…" crumb 30; a name keeps 100 before any folder folds.
TEST(CrumbTrail, TheLongestShortensFirstThenTheMiddleFoldsBehindAnEllipsisThenTheRootsAreCut) {
    // Fills in the fixed measures, so a case gives only its folders as pairs of full and shortest
    // width. The 18 per folder is a chevron of 10 and two spacings of 4, and the "…" crumb adds
    // its own 12 to that.
    const auto trail = [](std::vector<CrumbWidths::Link> folders) {
        return CrumbWidths{{90, 40}, 10, 4, 12, 100, std::move(folders)};
    };
    // The three states a crumb can end in: shown at full width, hidden behind the ellipsis, or
    // shown but limited to a width.
    const CrumbFit whole{};
    const CrumbFit folded{false, std::nullopt};
    const auto held = [](int width) { return CrumbFit{true, width}; };
    const auto fit = [](std::vector<CrumbFit> folders, std::optional<int> roots = std::nullopt) {
        return TrailFit{roots, std::move(folders)};
    };
    // au7user (60), Projects (48), big-tree (52): 90 + 3 × 18 + 160 = 304.
    const auto deep = trail({{60, 40}, {48, 40}, {52, 40}});
    // au7user, Projects and a name of 600: 90 + 54 + 708 = 852.
    const auto longName = trail({{60, 40}, {48, 40}, {600, 40}});
    // Worked through for the two ends at 252: roots 90, ellipsis 30 and two folders at 18 take
    // 156, so 96 is left and each name gets 48. At 235 only 79 would remain, less than twice the
    // shortest 40, so the first folder folds too and the last fits whole again.
    const struct {
        const char* name;
        CrumbWidths widths;
        int available;
        TrailFit fit;
    } cases[] = {
        {"no folders", trail({}), 200, fit({})},
        {"no folders, the roots cut", trail({}), 60, fit({}, 60)},
        {"exactly fits", deep, 304, fit({whole, whole, whole})},
        {"short names fold rather than shorten", deep, 303, fit({whole, folded, whole})},
        {"the first and the last, whole", deep, 268, fit({whole, folded, whole})},
        {"then the longest shortens", deep, 267, fit({held(59), folded, whole})},
        {"to a common width", deep, 252, fit({held(48), folded, held(48)})},
        {"never below the shortest form", deep, 236, fit({held(40), folded, held(40)})},
        {"the first folds when both cannot fit", deep, 235, fit({folded, folded, whole})},
        {"the current folder shortens", deep, 189, fit({folded, folded, held(51)})},
        {"the roots link is cut last", deep, 177, fit({folded, folded, held(40)}, 89)},
        {"never below its shortest form", deep, 100, fit({folded, folded, held(40)}, 40)},
        {"a long name shortens alone while it stays readable", longName, 500,
         fit({whole, whole, held(248)})},
        {"then the middle folds", longName, 320, fit({whole, folded, held(104)})},
        {"and the long name goes below readable before the first folder", longName, 300,
         fit({whole, folded, held(84)})},
        {"a single folder shortens", trail({{300, 40}}), 200, fit({held(92)})},
    };
    for (const auto& c : cases) {
        const auto laidOut = fitCrumbs(c.widths, c.available);
        EXPECT_EQ(laidOut, c.fit) << c.name;
        // Once the roots link is at its shortest nothing more can give way and the trail may be
        // wider than the space: 40 + 30 + 18 + 40 = 128 for the case with 100. Only layouts above
        // that limit have to fit.
        if (laidOut.roots == std::nullopt || *laidOut.roots > c.widths.roots.shortest) {
            EXPECT_LE(trailWidth(c.widths, laidOut), c.available) << c.name;
        }
    }
    // The folded folders are given by index, and foldedAt is where the single ellipsis stands.
    // When all folders are shown it is empty, not 0, which would mean the first folder.
    EXPECT_EQ(fitCrumbs(deep, 268).folded(), std::vector<std::size_t>{1});
    EXPECT_EQ(fitCrumbs(deep, 268).foldedAt(), 1u);
    EXPECT_EQ(fitCrumbs(deep, 235).folded(), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(fitCrumbs(deep, 304).foldedAt(), std::nullopt);
    // The smallest width the trail can reach: roots at 40, the ellipsis at 30, and the current
    // folder with its 18 and a name of 40. All other folders are folded by then.
    EXPECT_EQ(narrowestTrail(deep), 40 + 30 + 18 + 40);
}

} // namespace
} // namespace orvane
