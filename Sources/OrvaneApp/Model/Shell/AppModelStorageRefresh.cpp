// Keeping the storage views current: the refresh of the overview and quarantine lists,
// rescans of the folders of moved items (and what follows a removal of chosen paths) and the
// deletion of all storage data.

#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupTools.hpp"
#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/AppModelServices.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneApp/Model/Storage/StorageLimits.hpp"
#include "OrvaneApp/Model/SystemFacts/SystemFactsModel.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneMetrics/SystemHealth/StartupItems.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "OrvaneStorage/Scanner/StorageScanner.hpp"
#include "OrvaneStorage/Service/StorageService.hpp"
#include "OrvaneStorage/Watcher/FileEventWatcher.hpp"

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

} // namespace

void AppModel::refreshStorage(bool includeProposals) {
    // The quarantine lists need only the executor; the roots and the overview need the index.
    if (!storage_.executor) {
        return;
    }
    const auto ticket = index_->beginRefresh();
    refreshWantsProposals_ = refreshWantsProposals_ || includeProposals;
    runThenApply(
        this,
        [index = storage_.index, executor = storage_.executor,
         journalRead = !quarantine_->quarantineUnreadFolder(),
         retentionDays = static_cast<double>(settings_.quarantineRetentionDays),
         now = clock_.now()] {
            // Each part that fails reads as empty.
            RefreshedLists read;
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
                if (journalRead) {
                    read.quarantine.found = executor->unjournalledItems();
                }
            } catch (const std::exception&) {
            }
            try {
                read.quarantine.expired = executor->expiredItems(retentionDays, now);
            } catch (const std::exception&) {
            }
            // What emptying frees, as the command-line tool's status counts it; with the journal
            // unread nothing tells found items apart, so only the rows count.
            read.quarantine.bytes =
                journalRead ? executor->heldBytes() : executor->quarantinedBytes();
            return read;
        },
        [this, ticket](RefreshedLists read) {
            if (!index_->isCurrentRefresh(ticket)) {
                return; // a newer refresh was started; its results are the ones to show
            }
            index_->rootsRead(std::move(read.roots));
            quarantine_->showLists(std::move(read.quarantine));
            index_->reloadOpenFolder();
            if (!index_->refreshOverview(ticket)) {
                refreshWantsProposals_ = false;
            }
        },
        [this, ticket](const std::string& message) {
            warnOfFailedWork(message);
            index_->refreshFailed(ticket);
        },
        storagePool_);
}

void AppModel::followRefreshedOverview(bool hasScanData) {
    const bool wantsProposals = std::exchange(refreshWantsProposals_, false);
    if (wantsProposals && hasScanData) {
        cleanup_->refreshProposals(false);
    }
    startWatching();
}

void AppModel::rescanParents(const std::vector<std::string>& paths, std::function<void()> then) {
    // Only estimates already shown are renewed; the screen asks for the first ones itself.
    if (!cleanupTools_->toolReclaim().empty()) {
        cleanupTools_->measureToolCleanups(true);
    }
    if (!storage_.scanner) {
        if (then) {
            then();
        }
        return;
    }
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
            if (then) {
                then();
            }
        },
        warnOfFailedWork, storagePool_);
}

std::vector<std::string> AppModel::deleteStorageData() {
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
    if (storage_.service) {
        try {
            storage_.service->history().deleteAll();
        } catch (const std::exception& error) {
            failures.push_back(std::string("the scan history (") + error.what() + ")");
        }
    }
    index_->forgetScans();
    cleanup_->clearList();
    refreshStorage(false);
    return failures;
}

void AppModel::afterPathRemoval(const std::vector<std::string>& targetPaths) {
    rescanParents(targetPaths, [this] {
        runThenApply(
            this,
            [home = services_.home, host = services_.host] {
                return StartupItems::inventory({StartupScope::userAgent, StartupScope::globalAgent,
                                                StartupScope::globalDaemon},
                                               home, true, host.uid, host.root, host.tools,
                                               host.startupSignatures);
            },
            [this](std::vector<StartupItem> items) {
                systemFacts_->publishStartupItems(std::move(items));
            },
            warnOfFailedWork, storagePool_);
        cleanup_->refreshFullyNext();
        apps_->loadGraph(true);
        refreshStorage(true);
    });
}

} // namespace orvane
