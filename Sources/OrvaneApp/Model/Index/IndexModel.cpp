// The index area's state and its part of the storage refresh: the roots, then the overview
// and what the scans could not read.

#include "OrvaneApp/Model/Index/IndexModel.hpp"

#include "OrvaneApp/Model/Index/DuplicateBox.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneApp/Model/Storage/StorageLimits.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "OrvaneStorage/Scanner/StorageScanner.hpp"
#include "OrvaneStorage/Service/StorageService.hpp"

#include <utility>

namespace orvane {

namespace {

// What the second half of a refresh reads: what needs the planner over the whole index.
struct RefreshedOverview {
    StorageOverview overview;
    std::optional<SystemDataExplanation> systemData;
    std::vector<UnreadableFolder> unreadableFolders;
};

} // namespace

// The duplicate box exists from the start, so its sharers can hold it before the storage services
// open. The services stay null until `open`.
IndexModel::IndexModel(std::string home, AppClock& clock, std::shared_ptr<AuditLog> audit,
                       Hooks hooks)
    : home_(std::move(home)), clock_(clock), audit_(std::move(audit)), hooks_(std::move(hooks)),
      duplicateBox_(std::make_shared<DuplicateBox>()) {}

IndexModel::~IndexModel() = default;

// Each service may be null, and the operations test those they need before starting. Background
// work holds its own shared pointers, so it keeps the services it began with.
void IndexModel::open(std::shared_ptr<StorageIndex> index, std::shared_ptr<StorageScanner> scanner,
                      std::shared_ptr<StorageService> service,
                      std::shared_ptr<const RuleEngine> rules,
                      std::shared_ptr<CleanupExecutor> executor) {
    index_ = std::move(index);
    scanner_ = std::move(scanner);
    service_ = std::move(service);
    rules_ = std::move(rules);
    executor_ = std::move(executor);
}

void IndexModel::setWorkPool(QThreadPool* pool) {
    pool_ = pool;
}

// A second call while a refresh runs makes the first ticket stale and leaves `loading` true for
// the newer one to end.
RefreshGeneration::Ticket IndexModel::beginRefresh() {
    setLoading(true);
    return refreshes_.begin();
}

bool IndexModel::isCurrentRefresh(RefreshGeneration::Ticket ticket) const {
    return refreshes_.isCurrent(ticket);
}

// Only the roots are stored; the browser's rows change once `reloadOpenFolder` runs.
void IndexModel::rootsRead(std::vector<IndexedItem> roots) {
    if (index_) {
        setRoots(roots);
    }
}

// True means only that the reading has started; its result comes later, through
// `overviewRefreshed` or the failure callback.
bool IndexModel::refreshOverview(RefreshGeneration::Ticket ticket) {
    if (!service_) {
        setLoading(false);
        return false;
    }
    // The graph hook is called while the capture is built, on the calling thread, so the worker
    // sees one fixed graph and never touches the hooks.
    runThenApply(
        this,
        [service = service_, graph = hooks_.graph()] {
            // The overview and the explanation never fail.
            RefreshedOverview read;
            read.overview = service->overview(graph.get(), StorageLimits::overviewTopLimit);
            read.systemData = service->systemDataExplanation();
            // The viewer's ids are read once, so all the folders of this refresh are judged for
            // the same user and groups.
            const uid_t viewer = currentViewer();
            const std::vector<gid_t> groups = currentViewerGroups();
            for (const std::string& path :
                 service->unreadableFolders(StorageLimits::unreadableFoldersNamed)) {
                read.unreadableFolders.push_back(inspectUnreadableFolder(path, viewer, groups));
            }
            return read;
        },
        [this, ticket](RefreshedOverview read) {
            // A superseded refresh leaves everything as it is, `loading` too: if refresh 1 lands
            // after refresh 2 began, `loading` has to stay true until 2 ends.
            if (!refreshes_.isCurrent(ticket)) {
                return;
            }
            const bool hasScanData = read.overview.hasScanData;
            setOverview(read.overview);
            setSystemData(read.systemData);
            setUnreadableFolders(read.unreadableFolders);
            // Cleared after the fields are set and before the signal, so listeners find the new
            // data in place and no refresh running.
            setLoading(false);
            Q_EMIT overviewRefreshed(hasScanData);
        },
        [this, ticket](const std::string& message) {
            // The warning is given even for a superseded refresh; `refreshFailed` then decides by
            // the ticket whether `loading` ends.
            warnOfFailedWork(message);
            refreshFailed(ticket);
        },
        pool_);
    return true;
}

// The overview of the last good refresh stays in place, as only `loading` changes.
void IndexModel::refreshFailed(RefreshGeneration::Ticket ticket) {
    if (refreshes_.isCurrent(ticket)) {
        setLoading(false);
    }
}

void IndexModel::forgetScans() {
    setOverview(std::nullopt);
    setUnreadableFolders({});
    // With no crumbs left, the next `reloadOpenFolder` starts from the roots instead of asking for
    // a folder of the deleted index.
    setCrumbs({});
    setRows({});
}

} // namespace orvane
