// The applications area's graph and the quit state of a removal; what is measured and
// described beside each application lives in AppsModelAppData.cpp.

#include "OrvaneApp/Model/Apps/AppsModel.hpp"

#include "OrvaneApp/Model/Apps/GraphBox.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneStorage/Inventory/AppInventory.hpp"

#include <utility>

namespace orvane {

AppsModel::AppsModel(std::string home, AppClock& clock,
                     std::function<const SystemSnapshot&()> snapshot)
    : home_(std::move(home)), clock_(clock), snapshot_(std::move(snapshot)),
      graphBox_(std::make_shared<GraphBox>()) {}

AppsModel::~AppsModel() = default;

void AppsModel::open(std::shared_ptr<StorageIndex> index, std::shared_ptr<StorageService> service) {
    index_ = std::move(index);
    service_ = std::move(service);
}

void AppsModel::setWorkPool(QThreadPool* pool) {
    pool_ = pool;
}

void AppsModel::loadGraph(bool force) {
    if (graphLoading_) {
        if (force) {
            setGraphReloadQueued(true);
        }
        return;
    }
    if (!force && graph_) {
        return;
    }
    setGraphLoading(true);
    runThenApply(
        this,
        [home = home_] {
            AppInventory::Options options;
            options.readContainerMetadata = false;
            options.examineSignatures = true;
            return AppInventory(home, std::move(options)).buildGraph();
        },
        [this](OwnershipGraph built) {
            // One graph, shared read-only by the screens, background work and the validator.
            auto graph = std::make_shared<const OwnershipGraph>(std::move(built));
            setGraph(graph);
            refreshPathSizes();
            graphBox_->store(std::move(graph));
            setGraphLoading(false);
            if (graphReloadQueued_) {
                setGraphReloadQueued(false);
                loadGraph(true);
            }
            Q_EMIT graphBuilt();
        },
        [this](const std::string& message) {
            // A build reports no error; should one escape all the same, the next may start.
            warnOfFailedWork(message);
            setGraphLoading(false);
        },
        pool_);
}

void AppsModel::quitAsked(const std::string& path) {
    mutateQuittingApps([&path](std::set<std::string>& paths) { paths.insert(path); });
}

void AppsModel::quitWaitEnded(const std::string& path) {
    mutateQuittingApps([&path](std::set<std::string>& paths) { paths.erase(path); });
}

void AppsModel::wouldNotQuit(AppWouldNotQuit pending) {
    setAppWouldNotQuit(std::move(pending));
}

void AppsModel::dismissWouldNotQuit() {
    setAppWouldNotQuit(std::nullopt);
}

} // namespace orvane
