/*
 * Builds the Disk screen and its two sheets in fixed states, ready to be rendered. A builder makes
 * a host around a fresh model, injects the state it wants to show into parts of that model,
 * creates the view on it and returns the host. Paths start at the home given by the model's
 * removal policy, and times count back from the model's fixed now, so a render does not depend on
 * the day it runs. The browser states share diskBrowser, and one of them changes the injected
 * state further after the view exists.
 */
#include "OrvaneApp/Screens/DiskScreens.hpp"

#include "OrvaneApp/Model/Cleanup/CleanupRemovalsInjection.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupStateInjection.hpp"
#include "OrvaneApp/Model/Index/IndexStateInjection.hpp"
#include "OrvaneApp/Model/Jobs/JobsStateInjection.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineStateInjection.hpp"
#include "OrvaneApp/Screens/LongNames.hpp"
#include "OrvaneApp/Screens/OutcomesOnEveryScreen.hpp"
#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneApp/Views/Disk/CategorySheet.hpp"
#include "OrvaneApp/Views/Disk/FolderBrowser.hpp"
#include "OrvaneApp/Views/Disk/ItemDetailSheet.hpp"
#include "OrvaneApp/Views/Disk/StorageView.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"

#include <QScrollArea>
#include <QScrollBar>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>

namespace orvane::screens {

namespace {

// Given to the views as their callback, so that using a render starts nothing outside it.
void noReveal(const std::string&) {}

// An index row of the render's home; the item is made on disk too (empty), so that the action
// rules judge a real place.
IndexedItem item(const std::string& home, std::int64_t id, const std::string& relative,
                 ItemKind kind, std::int64_t allocated, std::int64_t files = 1) {
    const std::filesystem::path place = std::filesystem::path(home) / relative;
    // Receives failures from create_directories in place of an exception and is not looked at: the
    // row is returned whether or not the item could be made on disk.
    std::error_code error;
    if (kind == ItemKind::file) {
        std::filesystem::create_directories(place.parent_path(), error);
        // Opening a file does not create its folders, hence the step before. The stream truncates
        // and closes within this statement, so calling item() again for the same path leaves the
        // same file. Its few bytes have nothing to do with the size shown, which comes from the
        // argument.
        std::ofstream(place) << "fixture";
    } else {
        // Packages take this branch too and become folders on disk.
        std::filesystem::create_directories(place, error);
    }
    IndexedItem made;
    made.id = id;
    made.path = home + "/" + relative;
    made.name = PathUtil::lastComponent(relative);
    made.kind = kind;
    made.allocatedSize = allocated;
    // Five percent above the allocated size, so the two sizes can be told apart: 8,400,000,000
    // allocated gives 8,820,000,000 logical.
    made.logicalSize = allocated + allocated / 20;
    made.fileCount = files;
    // Three days before the fixed now; the scan time on the next line is one hour before it.
    made.modified = Date(ScreenModel::fixedNow.secondsSince1970 - 86400 * 3);
    made.scannedAt = Date(ScreenModel::fixedNow.secondsSince1970 - 3600);
    return made;
}

// Varies category, risk and title, and gives each row the same regeneration cost and confidence. A
// row made without a title keeps an empty one.
BrowseRow browseRow(IndexedItem indexed, DataCategory category, RiskLevel risk,
                    std::string title = {}) {
    BrowseRow row;
    row.item = std::move(indexed);
    row.classification.category = category;
    row.classification.risk = risk;
    row.classification.title = std::move(title);
    row.classification.regeneration = RegenerationCost::rebuild;
    row.classification.confidence = Confidence::high;
    return row;
}

// The rows run from largest to smallest, and callers pick them by position: the first for the
// detail sheet, the second as the held folder, the fourth as the one with open files. Keep those
// places when adding rows. Each call also makes the items on disk again, with the same paths.
std::vector<BrowseRow> projectRows(const std::string& home) {
    return {
        browseRow(
            item(home, 11, "Projects/kestrin/build", ItemKind::directory, 8'400'000'000, 18'204),
            DataCategory::buildArtifact, RiskLevel::safe, "Build output"),
        browseRow(
            item(home, 12, "Projects/kestrin/.git", ItemKind::directory, 2'100'000'000, 4'112),
            DataCategory::repository, RiskLevel::high, "Git repository"),
        browseRow(item(home, 13, "Projects/kestrin/node_modules", ItemKind::directory,
                       1'650'000'000, 52'930),
                  DataCategory::packageCache, RiskLevel::low, "Node packages"),
        browseRow(item(home, 14, "Projects/kestrin/recordings.mkv", ItemKind::file, 960'000'000),
                  DataCategory::media, RiskLevel::medium),
        browseRow(item(home, 15, "Projects/kestrin/dataset.sqlite", ItemKind::file, 420'000'000),
                  DataCategory::database, RiskLevel::medium),
        browseRow(item(home, 16, "Projects/kestrin/vendor.tar", ItemKind::file, 180'000'000),
                  DataCategory::unknown, RiskLevel::medium),
        browseRow(item(home, 17, "Projects/kestrin/tools", ItemKind::package, 95'000'000, 312),
                  DataCategory::appBinary, RiskLevel::protected_),
    };
}

StorageOverview scannedOverview() {
    StorageOverview overview;
    overview.hasScanData = true;
    overview.lastScan = Date(ScreenModel::fixedNow.secondsSince1970 - 3 * 3600);
    overview.categories = {
        {DataCategory::userDocument, 88'000'000'000, 0, 120, 0},
        {DataCategory::media, 64'000'000'000, 0, 90, 0},
        {DataCategory::buildArtifact, 31'000'000'000, 0, 40, 0},
        {DataCategory::cache, 22'500'000'000, 0, 210, 0},
        {DataCategory::packageCache, 12'800'000'000, 0, 35, 0},
        {DataCategory::downloadedModel, 9'600'000'000, 0, 4, 0},
        {DataCategory::log, 1'200'000'000, 0, 80, 0},
        {DataCategory::unknown, 40'000'000'000, 0, 500, 0},
    };
    // Matches the three folders that diskBrowser injects as unreadable; change both together.
    overview.unreadableDirectories = 3;
    overview.snapshots.available = true;
    overview.snapshots.snapshots = {"root-2026-03-13"};
    return overview;
}

SystemDataExplanation systemData() {
    SystemDataExplanation explanation;
    explanation.volumeUsed = 364'000'000'000;
    explanation.attributedByScan = 311'000'000'000;
    // The difference of the two figures above, 364 − 311 = 53 thousand million bytes. It is
    // written out and not computed, so it has to follow when either changes.
    explanation.unattributed = 53'000'000'000;
    explanation.summary = "The system's own files, the swap and space the scan cannot see make up "
                          "the rest of what the volume reports as used.";
    // The known parts come to about 10.5 of the 53 thousand million bytes. The snapshots have no
    // size at all, which shows a part whose amount is unknown.
    explanation.parts = {
        {"Swap", 8'589'934'592, true, "The swap file listed in /proc/swaps."},
        {"Package downloads", 1'930'000'000, true, "Downloaded packages in /var/cache/apt."},
        {"Local snapshots", std::nullopt, false,
         "Snapshots hold space that deleting does not free until they expire."},
    };
    return explanation;
}

// Makes cleanup candidates with ids p1 to p5. Unlike item(), it puts nothing on disk; the paths
// are just text under the given home.
std::vector<CleanupProposal> proposals(const std::string& home) {
    std::vector<CleanupProposal> made;
    const struct {
        const char* relative;
        const char* title;
        std::int64_t bytes;
        RiskLevel risk;
    } fixtures[] = {
        {".cache/pip", "pip cache", 4'100'000'000, RiskLevel::safe},
        {".cache/mozilla/firefox", "Firefox cache", 1'240'000'000, RiskLevel::safe},
        {".cache/thumbnails", "Thumbnails", 610'000'000, RiskLevel::safe},
        {".cache/JetBrains", "JetBrains caches", 522'000'000, RiskLevel::low},
        {".cache/fontconfig", "Font cache", 12'000'000, RiskLevel::protected_},
    };
    int id = 0;
    for (const auto& fixture : fixtures) {
        CleanupProposal proposal;
        proposal.id = "p" + std::to_string(++id);
        proposal.path = home + "/" + fixture.relative;
        proposal.displayPath = std::string("~/") + fixture.relative;
        proposal.title = fixture.title;
        proposal.size.allocated = fixture.bytes;
        proposal.size.estimatedReclaimable = fixture.bytes;
        proposal.fileCount = 1200;
        proposal.classification.category = DataCategory::cache;
        proposal.classification.risk = fixture.risk;
        // Follows from the risk, so of these fixtures just the protected font cache cannot be
        // selected automatically.
        proposal.autoSelectable = fixture.risk != RiskLevel::protected_;
        proposal.lastModified = Date(ScreenModel::fixedNow.secondsSince1970 - 86400 * 2);
        made.push_back(std::move(proposal));
    }
    // Marks the JetBrains caches, the fourth fixture, as in use. The position is fixed, so
    // reordering the table would mark another item.
    made[3].inUseBy = {"pycharm"};
    return made;
}

// The host owns the model, so it has to outlive any use of the reference that model() returns.
std::unique_ptr<ScreenModelHost> host() {
    return std::make_unique<ScreenModelHost>(std::make_unique<ScreenModel>());
}

} // namespace

// Injects nothing: the untouched model is itself the state before a first scan.
std::unique_ptr<QWidget> buildDiskNotScanned() {
    auto made = host();
    made->setScreen(new StorageView(made->model(), noReveal));
    return made;
}

// Sets the scanning flag, the kind and the progress before the view is created, so the view starts
// on a scan already under way.
std::unique_ptr<QWidget> buildDiskScanning() {
    auto made = host();
    const std::string home = made->model().removalPolicy().home();
    auto index = inject(made->model().index());
    index.setScanning(true);
    index.setScanKind(ScanKind::fullHome);
    ScanProgress progress;
    progress.itemsScanned = 184'223;
    progress.bytesAllocated = 212'400'000'000;
    progress.deniedDirectories = 2;
    progress.elapsed = 96;
    progress.currentPath = home + "/Projects/kestrin/build/objects";
    index.setProgress(progress);
    made->setScreen(new StorageView(made->model(), noReveal));
    return made;
}

namespace {

// Shared by the browser renders. longNames swaps the breadcrumb for a deep folder and adds a file
// with a long name; everyScreen adds outcomes that belong to other screens. The model is filled
// first and the view is created last.
std::unique_ptr<QWidget> diskBrowser(bool longNames, bool everyScreen = false) {
    auto made = host();
    const std::string home = made->model().removalPolicy().home();
    // The archive job found mpv holding files of the fourth row open.
    inject(made->model().jobs()).mutateArchiveJob([&home](ArchiveState& archive) {
        // Filed under the path of the row, so it must equal the path of the row injected below.
        // Both come from projectRows with the same home, which gives equal paths on each call.
        archive.blockers[projectRows(home)[3].item.path] = {
            {"mpv (pid 4120)", std::nullopt, "mpv", {4120}, false}};
    });
    // Outermost folder first; the last crumb is the folder that holds the project rows.
    std::vector<IndexedItem> crumbs{
        item(home, 2, "Projects", ItemKind::directory, 14'000'000'000, 90'000),
        item(home, 3, "Projects/kestrin", ItemKind::directory, 13'800'000'000, 75'600)};
    std::vector<BrowseRow> rows = projectRows(home);
    // Filed by path and not by position, so the message stays with the recording when a row is put
    // in front of it further down.
    std::map<std::string, std::string> rowProblems{
        {rows[3].item.path, "Not archived: mpv holds files in it open."}};
    if (longNames) {
        const std::string folder(longFolderPath);
        crumbs.clear();
        std::string walked;
        std::int64_t id = 2;
        // Makes one crumb for each level of the path. For "a/bc" the first round ends at the slash
        // and adds "a"; the second finds none, takes the length 4 as its end and adds "a/bc";
        // start is then 5 and the loop ends. The path has to be relative and without empty
        // components, as each component becomes a crumb.
        for (std::size_t start = 0; start < folder.size();) {
            const std::size_t slash = std::min(folder.find('/', start), folder.size());
            walked += (walked.empty() ? "" : "/") + folder.substr(start, slash - start);
            crumbs.push_back(item(home, id++, walked, ItemKind::directory, 14'000'000'000, 90'000));
            start = slash + 1;
        }
        // After the loop, walked is the whole folder path, so the new file lies in the folder of
        // the last crumb.
        rows.insert(rows.begin(), browseRow(item(home, 10, walked + "/" + std::string(longFileName),
                                                 ItemKind::file, 9'100'000'000),
                                            DataCategory::media, RiskLevel::medium));
        // Has to follow the insertion, since rows[0] is the long-named file only from then on.
        rowProblems[rows[0].item.path] =
            "Not archived: mpv holds \u201c" + std::string(longFileName) + "\u201d open.";
    }
    auto index = inject(made->model().index());
    index.setOverview(scannedOverview());
    index.setSystemData(systemData());
    index.setScanMessage("Scanned 412,908 items (318 GB) in 6 min 12 s.");
    index.setUnreadableFolders({{home + "/Shared/family-photos", UnreadableReason::anotherUser},
                                {home + "/.cache/old-build", UnreadableReason::ownerLockedOut},
                                {"/var/lib/private", UnreadableReason::onlyRoot}});
    index.setCrumbs(crumbs);
    index.setRows(rows);
    inject(made->model().quarantine()).setQuarantineBytes(2'400'000'000);
    // Adds to the map entry by entry, so problems already filed under other paths stay.
    inject(made->model().removals())
        .mutateRowProblems([&rowProblems](std::map<std::string, std::string>& problems) {
            for (const auto& [path, problem] : rowProblems) {
                problems[path] = problem;
            }
        });
    // Runs after the screen's own state is in place and before the view is created, so the view
    // meets both together.
    if (everyScreen) {
        tellOutcomesOnEveryScreen(made->model(), home);
    }
    made->setScreen(new StorageView(made->model(), noReveal));
    return made;
}

} // namespace

std::unique_ptr<QWidget> buildDiskBrowser() {
    return diskBrowser(false);
}

std::unique_ptr<QWidget> buildDiskBrowserLongNames() {
    return diskBrowser(true);
}

// Starts from the finished plain browser and then replaces its crumbs with three, the last one
// long. It also marks the second row, the Git repository, as held.
std::unique_ptr<QWidget> buildDiskLongFolder() {
    auto made = diskBrowser(false);
    // diskBrowser returns a plain QWidget, while the model is reached through the host. The
    // reference cast throws if the widget is ever of another type, instead of going on with a null
    // pointer.
    auto& host = dynamic_cast<ScreenModelHost&>(*made);
    const std::string home = host.model().removalPolicy().home();
    inject(host.model().index())
        .setCrumbs({item(home, 2, "Projects", ItemKind::directory, 14'000'000'000, 90'000),
                    item(home, 3, "Projects/kestrin", ItemKind::directory, 13'800'000'000, 75'600),
                    item(home, 4,
                         "Projects/kestrin/"
                         "kestrin-release-notes-and-long-folder-names-of-the-2026-plan",
                         ItemKind::directory, 13'800'000'000, 75'600)});
    const std::string held = projectRows(home)[1].item.path;
    inject(host.model().removals()).setHeldPaths({held});
    // Uses the same path as the held mark above, so both concern one row. The archive problem from
    // diskBrowser stays on the recording, which leaves two rows with a message.
    inject(host.model().removals())
        .mutateRowProblems([&held](std::map<std::string, std::string>& problems) {
            problems[held] = "In use by sleeper. Quit it and try again.";
        });
    return made;
}

// Scrolls so that the folder browser starts at the top of the view. A scroll bar limits a value to
// its present range, so the screen must have been laid out before this call or the position may be
// cut short.
void scrollToFolders(QWidget& root) {
    auto* browser = root.findChild<FolderBrowser*>();
    for (auto* area : root.findChildren<QScrollArea*>()) {
        // Picks the scroll area whose content contains the browser. An area inside the browser
        // does not match, because its content is no ancestor of the browser.
        if (browser != nullptr && area->widget() != nullptr &&
            area->widget()->isAncestorOf(browser)) {
            area->verticalScrollBar()->setValue(browser->mapTo(area->widget(), QPoint()).y());
            return;
        }
    }
    // A render of another state under this name would mislead whoever looks at it.
    throw std::logic_error("the Disk screen shows no folder browser");
}

std::unique_ptr<QWidget> buildDiskAmongOtherOutcomes() {
    return diskBrowser(false, true);
}

std::unique_ptr<QWidget> buildCategorySheet() {
    auto made = host();
    auto* sheet = new CategorySheet(made->model(), DataCategory::cache, noReveal);
    // The items go straight to the sheet and not through the model, so the sheet shows this fixed
    // list.
    sheet->showItems(proposals(made->model().removalPolicy().home()));
    made->setScreen(sheet);
    return made;
}

std::unique_ptr<QWidget> buildCategorySheetLongNames() {
    auto made = host();
    auto* sheet = new CategorySheet(made->model(), DataCategory::cache, noReveal);
    auto items = proposals(made->model().removalPolicy().home());
    const std::string relative = std::string(longFolderPath) + "/" + std::string(longFileName);
    // Path, display path and title of the second proposal are replaced together, so they still
    // describe one item; its size and risk stay as they were.
    items[1].path = made->model().removalPolicy().home() + "/" + relative;
    items[1].displayPath = "~/" + relative;
    items[1].title = std::string(longFileName);
    sheet->showItems(items);
    made->setScreen(sheet);
    return made;
}

std::unique_ptr<QWidget> buildItemDetailSheet() {
    auto made = host();
    // Must be a copy: the vector from projectRows is gone at the end of this statement, and a
    // reference to its first row would dangle. The copy can then be given an owner and evidence
    // for this sheet alone.
    auto row = projectRows(made->model().removalPolicy().home()).front();
    row.classification.ownerName = "Kestrin build";
    row.classification.evidence = {
        {"rule", "The folder matches the build output rule of CMake projects.", "build/"}};
    made->setScreen(new ItemDetailSheet(made->model(), row, noReveal));
    return made;
}

} // namespace orvane::screens
