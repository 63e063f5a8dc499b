/*
 * Prepares quarantine states on a ScreenModel and wraps the finished screen in its host. Most
 * builders go through two steps: hostWith fills the model's lists and expands home paths, then
 * shown makes the QuarantineView, sets the system entries and rebuilds it. Extra state goes in
 * through hostWith's callback or on the host between the two steps, before the view exists. The
 * put-back render skips the view and lays two confirmation dialogs on a plain widget.
 */
#include "OrvaneApp/Screens/QuarantineScreens.hpp"

#include "OrvaneApp/Model/Cleanup/RemovalText.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineStateInjection.hpp"
#include "OrvaneApp/Model/Shell/ActionGateInjection.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneApp/Screens/LongNames.hpp"
#include "OrvaneApp/Screens/ScreenModel.hpp"
#include "OrvaneApp/Views/Quarantine/QuarantineView.hpp"
#include "OrvaneApp/Views/Quarantine/RestoreConfirmation.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"

#include <QMessageBox>
#include <QVBoxLayout>

namespace orvane::screens {

namespace {

constexpr double hour = 3'600;
constexpr double day = 86'400;

// The id must be unique within a list, because the purge state below refers to items by it. ago
// counts seconds back from the fixed moment: day + 3 * hour is 97,200 s. The title is taken before
// "~" is expanded, which leaves the last path component unchanged.
QuarantinedItem item(std::int64_t id, const std::string& path, std::int64_t bytes,
                     DataCategory category, double ago, bool isFolder = false) {
    QuarantinedItem made;
    made.id = id;
    made.identity.isDirectory = isFolder;
    made.originalPath = path;
    made.title = PathUtil::lastComponent(path);
    made.allocatedSize = bytes;
    made.category = category;
    made.state = QuarantineState::committed;
    made.quarantinedAt = ScreenModel::fixedNow.addingSeconds(-ago);
    return made;
}

// The stamp is the same for each entry made here; ago moves only movedAt.
SystemData::QuarantinedEntry entry(const std::string& original, std::int64_t bytes, double ago) {
    SystemData::QuarantinedEntry made;
    made.stamp = "20260314-082000";
    made.original = original;
    made.bytes = bytes;
    made.movedAt = ScreenModel::fixedNow.addingSeconds(-ago);
    return made;
}

// Paths below "~" lie in the screen model's home folder (see `hostWith`), found items' too.
std::vector<QuarantinedItem> sampleItems() {
    const std::string home = "~";
    return {
        item(1, home + "/.cache/pip", 1'840'000'000, DataCategory::packageCache, 1 * hour, true),
        item(2, home + "/Downloads/ubuntu-24.04-desktop-amd64.iso", 6'114'000'000,
             DataCategory::installer, 2 * hour),
        item(3, home + "/Projects/site/node_modules", 412'300'000, DataCategory::buildArtifact,
             day + 3 * hour, true),
        item(4, home + "/.local/share/Trash/files/old-notes.txt", 24'000, DataCategory::unknown,
             3 * day),
    };
}

// The host with the quarantine lists set; the screen is built after.
std::unique_ptr<ScreenModelHost> hostWith(std::vector<QuarantinedItem> items,
                                          std::vector<SystemData::QuarantinedEntry> system,
                                          const std::function<void(AppModel&)>& more = {}) {
    auto host = std::make_unique<ScreenModelHost>(std::make_unique<ScreenModel>());
    // The order below is part of the contract: items are expanded and added up before they are
    // set, the callback sees the filled model and may replace any of it, and found items are
    // expanded last, so a callback can write their paths with "~/" too.
    AppModel& model = host->model();
    const std::string home = model.removalPolicy().home();
    std::int64_t bytes = 0;
    for (auto& one : items) {
        // The total comes from the items, so the two always agree: the four sample items give
        // 8,366,324,000 bytes, and an empty list gives 0.
        bytes += one.allocatedSize;
        if (one.originalPath.starts_with("~/")) {
            // Dropping one character removes "~" and keeps the slash, so with a home of /home/u
            // the path "~/Downloads/a" becomes "/home/u/Downloads/a".
            one.originalPath = home + one.originalPath.substr(1);
        }
    }
    inject(model.quarantine()).setQuarantine(items);
    inject(model.quarantine()).setQuarantineBytes(bytes);
    inject(model.quarantine()).setSystemQuarantine(system);
    // A default-made std::function tests false, so callers with nothing to add can leave it out.
    if (more) {
        more(model);
    }
    inject(model.quarantine())
        .mutateFoundInQuarantine([&home](std::vector<UnjournalledItem>& found) {
            for (auto& one : found) {
                // The original path is optional: an item without a recorded place is left as it
                // is.
                if (one.originalPath && one.originalPath->starts_with("~/")) {
                    one.originalPath = home + one.originalPath->substr(1);
                }
            }
        });
    return host;
}

// The screen reads the system quarantine when it is made, so the fixture's list is set after.
std::unique_ptr<QWidget> shown(std::unique_ptr<ScreenModelHost> host,
                               std::vector<SystemData::QuarantinedEntry> system = {}) {
    auto* view = new QuarantineView(host->model());
    // With the default argument this sets an empty list, which replaces what the view read from
    // the machine drawing the render. The rebuild must follow, or the rows would still show the
    // earlier state.
    inject(host->model().quarantine()).setSystemQuarantine(system);
    view->rebuild();
    host->setScreen(view);
    return host;
}

} // namespace

std::unique_ptr<QWidget> buildQuarantineEmpty() {
    return shown(hostWith({}, {}));
}

std::unique_ptr<QWidget> buildQuarantineOneItem() {
    // Index 1 is the disk image with id 2. The outcome is told before shown makes the view, so it
    // is there when the view first reads the log.
    auto host = hostWith({sampleItems()[1]}, {});
    // The screen tells only what was asked for on it: one item of two put back.
    host->model().outcomes().tell(ActionArea::quarantine, RemovalText::restored(1, 1, 0));
    return shown(std::move(host));
}

std::unique_ptr<QWidget> buildQuarantineSystemEntries() {
    auto host = hostWith(sampleItems(), {}, [](AppModel& model) {
        // The busy entry is named by its stamp followed directly by its original path, so this
        // string has to match the values of the second entry passed to shown below.
        inject(model.quarantine()).setSystemQuarantineBusy("20260314-082000/var/log/journal/old");
    });
    inject(host->model().actionGate()).setWorking(true, ActionArea::quarantine);
    inject(host->model().actionGate()).setActivity("Putting \u201cold\u201d back");
    return shown(std::move(host),
                 {entry("/var/cache/apt/archives/linux-firmware_20240318.deb", 356'000'000, hour),
                  entry("/var/log/journal/old", 1'210'000'000, hour),
                  entry("/var/tmp/build-cache", 88'400'000, day)});
}

std::unique_ptr<QWidget> buildQuarantineLongNames() {
    auto items = sampleItems();
    // The long item goes first and is 20 minutes old, which keeps the list newest first, and its
    // id 5 follows the sample's 1 to 4.
    items.insert(items.begin(),
                 item(5, "~/" + std::string(longFolderPath) + "/" + std::string(longFileName),
                      2'730'000'000, DataCategory::media, 20 * 60));
    return shown(hostWith(items, {}),
                 {entry("/var/cache/apt/archives/" + std::string(longFileName), 356'000'000, hour),
                  entry("/var/log/journal/old", 1'210'000'000, hour)});
}

std::unique_ptr<QWidget> buildQuarantineExpired() {
    auto items = sampleItems();
    // The ages of 20 and 16 days serve what the rows say about time; no retention is compared
    // here, and it is setExpired that marks the two items.
    items[3].quarantinedAt = ScreenModel::fixedNow.addingSeconds(-20 * day);
    items[2].quarantinedAt = ScreenModel::fixedNow.addingSeconds(-16 * day);
    return shown(hostWith(items, {}, [](AppModel& model) {
        // Read back from the model and not from the local items, so that the expired copies carry
        // the expanded home path like the listed ones.
        const auto& listed = model.quarantine().quarantine();
        inject(model.quarantine()).setExpired({listed[2], listed[3]});
    }));
}

// What an emptied database leaves: nothing journalled, two items found in the folder, one
// with its recorded place and one from before places were recorded.
std::unique_ptr<QWidget> buildQuarantineFound() {
    return shown(hostWith({}, {}, [](AppModel& model) {
        UnjournalledItem recorded;
        recorded.batchID = "2026-03-14T082000Z-9F3C1A";
        recorded.storedName = "12-ubuntu-24.04-desktop-amd64.iso";
        recorded.originalPath = "~/Downloads/ubuntu-24.04-desktop-amd64.iso";
        recorded.allocatedSize = 6'114'000'000;
        recorded.title = "ubuntu-24.04-desktop-amd64.iso";
        // This item gets neither an original path nor a title, which leaves the stored name as its
        // only name.
        UnjournalledItem older;
        older.batchID = "2026-03-01T101500Z-07AB44";
        older.storedName = "3-old-notes.txt";
        older.allocatedSize = 24'000;
        inject(model.quarantine()).setFoundInQuarantine({recorded, older});
        // What emptying frees holds them too, as the model reads it.
        inject(model.quarantine()).setQuarantineBytes(recorded.allocatedSize + older.allocatedSize);
    }));
}

std::unique_ptr<QWidget> buildQuarantinePurging() {
    auto host = hostWith(sampleItems(), {}, [](AppModel& model) {
        // Three of the four items are being deleted: 8,366,300,000 bytes are items 1, 2 and 3.
        // Item 2 is gone with 6,114,000,000, the 1,840,000,000 under way are item 1's, and the
        // 412,300,000 left over belong to item 3. The times fit too: 12 s since the start and 9 s
        // on the current item leave 3 s for the first.
        PurgeProgress progress =
            PurgeProgress::starting(3, 8'366'300'000, ScreenModel::fixedNow.addingSeconds(-12));
        progress.done = 1;
        progress.doneBytes = 6'114'000'000;
        progress.current = 1;
        progress.currentBytes = 1'840'000'000;
        progress.currentSince = ScreenModel::fixedNow.addingSeconds(-9);
        progress.gone = {2};
        inject(model.quarantine()).setPurgeProgress(progress);
        // Item 2 is in gone and so no longer in this set, while item 4 was never part of the
        // purge.
        inject(model.quarantine()).setPurging({1, 3});
    });
    inject(host->model().actionGate()).setWorking(true, ActionArea::quarantine);
    inject(host->model().actionGate()).setActivity("Deleting 3 items permanently");
    return shown(std::move(host));
}

// The Put back confirmation of an ordinary item and of one with a long path, each painted
// inside the render at the size it takes as a window.
std::unique_ptr<QWidget> buildQuarantinePutBack() {
    auto items = sampleItems();
    // Added at the end, so the long item is index 4 in the loop below.
    items.push_back(item(5, "~/" + std::string(longFolderPath) + "/" + std::string(longFileName),
                         2'730'000'000, DataCategory::media, 20 * 60));
    auto host = hostWith(items, {});
    // A reference into the host's model, read after hostWith so that the dialogs show expanded
    // paths.
    const auto& listed = host->model().quarantine().quarantine();
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(40);
    for (const auto& one : {listed[1], listed[4]}) {
        QMessageBox* dialog = makeRestoreConfirmation(one, holder);
        // A confirmation is a window of its own; here it is painted inside the render.
        dialog->setWindowFlags(Qt::Widget);
        // As a child the dialog would let the holder show through; as a window it would fill its
        // own background.
        dialog->setAutoFillBackground(true);
        layout->addWidget(dialog, 0, Qt::AlignHCenter | Qt::AlignTop);
    }
    layout->addStretch(1);
    host->setScreen(holder);
    return host;
}

} // namespace orvane::screens
