// Keeping the storage views current: the refresh of the overview and quarantine lists,
// rescans of the folders of moved items and the deletion of all storage data.

#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/RunThenApply.hpp"
#include "OrvaneApp/Model/Storage/StorageLimits.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"

#include <exception>
#include <set>
#include <utility>

namespace orvane {

namespace {

// What one refresh reads off the GUI thread first: the lists the screens show at once.
struct RefreshedLists {
    std::vector<IndexedItem> roots;
    QuarantineLists quarantine;
};

// And then what needs the planner over the whole index.
struct RefreshedOverview {
    StorageOverview overview;
    std::optional<SystemDataExplanation> systemData;
    std::vector<UnreadableFolder> unreadableFolders;
};

} // namespace

// Runs in two stages under one ticket: first the quick lists, shown at once, then refreshOverview
// for the slow part. `loading` stays true across both. A refresh overtaken by a newer one stops
// without clearing it, since the newer one is still at work and will.
void AppModel::refreshStorage(bool includeProposals) {
    // The quarantine lists need only the executor; the roots and the overview need the index.
    if (!storage_.executor) {
        return;
    }
    mutateStorage([](StorageState& state) { state.loading = true; });
    // The wish outlives a refresh that is overtaken. If refreshStorage(true) is followed by
    // refreshStorage(false) before it ends, the first result is dropped, but the second still
    // finds true here and makes the proposals.
    refreshWantsProposals_ = refreshWantsProposals_ || includeProposals;
    const auto ticket = storageRefreshes_.begin();
    runThenApply(
        this,
        [index = storage_.index, executor = storage_.executor,
         journalRead = !quarantine_->quarantineUnreadFolder(),
         retentionDays = static_cast<double>(settings_.quarantineRetentionDays),
         now = clock_.now()] {
            // Each part that fails reads as empty.
            RefreshedLists read;
            // Each part has its own try block, so a failing index does not cost the user the
            // quarantine lists, nor the other way round.
            if (index) {
                try {
                    read.roots = index->topLevelItems();
                } catch (const std::exception&) {
                }
            }
            try {
                read.quarantine.items = executor->items({QuarantineState::committed});
            } catch (const std::exception&) {
            }
            try {
                // When the journal could not be read, items missing from it cannot be told from
                // the rest, so `found` stays empty.
                if (journalRead) {
                    read.quarantine.found = executor->unjournalledItems();
                }
            } catch (const std::exception&) {
            }
            try {
                read.quarantine.expired = executor->expiredItems(retentionDays, now);
            } catch (const std::exception&) {
            }
            read.quarantine.bytes = executor->quarantinedBytes();
            return read;
        },
        [this, ticket](RefreshedLists read) {
            if (!storageRefreshes_.isCurrent(ticket)) {
                return; // a newer refresh was started; its results are the ones to show
            }
            // Without an index the roots were never read, and the empty list must not replace
            // those in the state.
            if (storage_.index) {
                mutateStorage([&](StorageState& state) { state.roots = std::move(read.roots); });
            }
            quarantine_->showLists(std::move(read.quarantine));
            // Comes after the roots are stored, because browseRoot copies them from the state. An
            // open folder is reloaded in place, so a refresh does not throw the user back to the
            // top.
            if (storage_.crumbs.empty()) {
                browseRoot();
            } else if (storage_.index) {
                reloadChildren(storage_.crumbs.back());
            }
            // The same ticket goes on, so a refresh begun during the second stage outdates this
            // one too.
            refreshOverview(ticket);
        },
        [this, ticket](const std::string& message) {
            warnOfFailedWork(message);
            // An overtaken refresh that fails must not end the loading sign of the newer one.
            if (storageRefreshes_.isCurrent(ticket)) {
                mutateStorage([](StorageState& state) { state.loading = false; });
            }
        },
        storagePool_);
}

// Second stage of refreshStorage, called on the GUI thread right after its ticket was found
// current.
void AppModel::refreshOverview(RefreshGeneration::Ticket ticket) {
    // With no service there is no overview to wait for, so the refresh ends here: the wish for
    // proposals is dropped and loading cleared, or the screen would go on loading.
    if (!storage_.service) {
        refreshWantsProposals_ = false;
        mutateStorage([](StorageState& state) { state.loading = false; });
        return;
    }
    runThenApply(
        this,
        [service = storage_.service, graph = apps_->graph()] {
            // The overview and the explanation never fail.
            RefreshedOverview read;
            // The service gets a plain pointer, which may be null; the captured shared pointer
            // keeps the graph alive during the call even if the apps model replaces it.
            read.overview = service->overview(graph.get(), StorageLimits::overviewTopLimit);
            read.systemData = service->systemDataExplanation();
            // The user and groups are read once, so every folder in the list is judged for the
            // same viewer.
            const uid_t viewer = currentViewer();
            const std::vector<gid_t> groups = currentViewerGroups();
            for (const std::string& path :
                 service->unreadableFolders(StorageLimits::unreadableFoldersNamed)) {
                read.unreadableFolders.push_back(inspectUnreadableFolder(path, viewer, groups));
            }
            return read;
        },
        [this, ticket](RefreshedOverview read) {
            if (!storageRefreshes_.isCurrent(ticket)) {
                return;
            }
            // Has to be read before the next line moves the overview into the state; it is needed
            // again for the proposals.
            const bool hasScanData = read.overview.hasScanData;
            mutateStorage([&](StorageState& state) { state.overview = std::move(read.overview); });
            mutateStorage(
                [&](StorageState& state) { state.systemData = std::move(read.systemData); });
            mutateStorage([&](StorageState& state) {
                state.unreadableFolders = std::move(read.unreadableFolders);
            });
            mutateStorage([](StorageState& state) { state.loading = false; });
            // Reads the wish and clears it in one step, and only in a refresh that is still
            // current. Without scan data the wish is dropped as well, since there is nothing to
            // propose from.
            const bool wantsProposals = std::exchange(refreshWantsProposals_, false);
            if (wantsProposals && hasScanData) {
                refreshProposals(false);
            }
            // Done after each applied overview, so that roots added by a scan since the last one
            // come under watch.
            startWatching();
        },
        [this, ticket](const std::string& message) {
            warnOfFailedWork(message);
            // The wish for proposals is left standing on failure, so the next refresh that
            // succeeds still makes them.
            if (storageRefreshes_.isCurrent(ticket)) {
                mutateStorage([](StorageState& state) { state.loading = false; });
            }
        },
        storagePool_);
}

// Brings the index in line after items were moved, by scanning again just the folders that held
// them. `then` runs on the GUI thread after the last folder, whether or not some failed, or at
// once when there is no scanner; if the model is gone by then, it does not run.
void AppModel::rescanParents(const std::vector<std::string>& paths, std::function<void()> then) {
    // Only estimates already shown are renewed; the screen asks for the first ones itself.
    if (!storage_.toolReclaim.empty()) {
        measureToolCleanups(true);
    }
    if (!storage_.scanner) {
        if (then) {
            then();
        }
        return;
    }
    // The set scans a shared folder once: /a/b/x and /a/b/y both give /a/b. A path without a
    // parent adds nothing.
    std::set<std::string> parents;
    for (const auto& path : paths) {
        if (auto parent = PathUtil::parent(path)) {
            parents.insert(std::move(*parent));
        }
    }
    runThenApply(
        this,
        [scanner = storage_.scanner, parents = std::move(parents)] {
            for (const auto& parent : parents) {
                try {
                    scanner->rescanDirectory(parent, StorageLimits::minIndexedFileSize);
                } catch (const std::exception&) {
                    // The next folder follows; this one waits for the next scan.
                }
            }
        },
        [then = std::move(then)] {
            // Calling an empty std::function throws, and an apply step may not throw.
            if (then) {
                then();
            }
        },
        warnOfFailedWork, storagePool_);
}

// Runs on the calling thread and returns a phrase for each store that could not be emptied, such
// as "the storage index (disk I/O error)", ready to be put into a sentence. An empty list means
// that no deletion failed.
std::vector<std::string> AppModel::deleteStorageData() {
    // Stopped first, because file events mark folders in the index and would write to it while it
    // is being emptied.
    if (storage_.watcher) {
        storage_.watcher->stop();
    }
    std::vector<std::string> failures;
    if (storage_.index) {
        try {
            storage_.index->deleteAll();
        } catch (const std::exception& error) {
            failures.push_back(std::string("the storage index (") + error.what() + ")");
        }
    }
    // Tried even when the index failed, so one stubborn store does not keep the other's data.
    if (storage_.service) {
        try {
            storage_.service->history().deleteAll();
        } catch (const std::exception& error) {
            failures.push_back(std::string("the scan history (") + error.what() + ")");
        }
    }
    // The views are cleared whatever failed above; the refresh below then shows what is really
    // left in the stores.
    mutateStorage([](StorageState& state) {
        state.overview.reset();
        state.unreadableFolders.clear();
        state.proposals.clear();
        state.selected.clear();
        state.crumbs.clear();
        state.rows.clear();
    });
    // Asks for no proposals of its own. Its last step calls startWatching, which returns early
    // when no roots are left, so the watcher then stays stopped until a later refresh finds some.
    refreshStorage(false);
    return failures;
}

} // namespace orvane
