#pragma once

#include "OrvaneApp/Model/Apps/AppWouldNotQuit.hpp"
#include "OrvaneApp/Model/Shell/Observed.hpp"
#include "OrvaneApp/Model/Shell/RefreshGeneration.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Inventory/AppDescription.hpp"
#include "OrvaneStorage/Inventory/InstalledApp.hpp"
#include "OrvaneStorage/Inventory/OwnershipGraph.hpp"
#include "OrvaneStorage/Service/AppDependencies.hpp"

#include <QObject>
#include <QThreadPool>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

class AppClock;
class GraphBox;
class StorageIndex;
class StorageService;
struct SystemSnapshot;

// By path: a size in bytes, a leftover's age in whole days, an application's last use.
using PathSizes = std::map<std::string, std::int64_t>;
using LeftoverAges = std::map<std::string, std::int64_t>;
using LastUsedDates = std::map<std::string, Date>;

// The applications area of the application model: the ownership graph of the installed
// applications and their data, the sizes, ages and last-used dates shown beside them, and the
// quit state of an application's removal. Owned by `AppModel`, which hands it the storage
// services once they open and does the removals themselves; lives on the GUI thread. Screens
// read the fields and call the operations; only the area writes the fields, and
// `AppsStateInjection` for tests and renders.
class AppsModel : public QObject {
    Q_OBJECT
    friend class AppsStateInjection;

    // Immutable once built: the screens, background work and the graph box share it uncopied.
    ORVANE_OBSERVED_READONLY(std::shared_ptr<const OwnershipGraph>, graph, Graph, CompareEqual)
    ORVANE_OBSERVED_READONLY(bool, graphLoading, GraphLoading, CompareEqual)
    ORVANE_OBSERVED_READONLY(bool, graphReloadQueued, GraphReloadQueued, CompareEqual)
    // By path: the size on disk of an application or leftover, as far as measured.
    ORVANE_OBSERVED_READONLY(PathSizes, pathSizes, PathSizes, CompareEqual)
    // By path: the whole days since a leftover last changed.
    ORVANE_OBSERVED_READONLY(LeftoverAges, leftoverAges, LeftoverAges, CompareEqual)
    // By the application's path: when it was last used, where the system tells.
    ORVANE_OBSERVED_READONLY(LastUsedDates, appLastUsed, AppLastUsed, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::optional<AppWouldNotQuit>, appWouldNotQuit, AppWouldNotQuit,
                             CompareEqual)
    // The paths of the applications whose removal waits for them to quit.
    ORVANE_OBSERVED_READONLY(std::set<std::string>, quittingApps, QuittingApps, CompareEqual)

public:
    // `snapshot` answers the live area's latest snapshot (which applications run). `clock`
    // must outlive the area.
    AppsModel(std::string home, AppClock& clock, std::function<const SystemSnapshot&()> snapshot);
    ~AppsModel() override;

    // The storage services, once they opened; until then nothing is measured from the index
    // and no application's data is looked for.
    void open(std::shared_ptr<StorageIndex> index, std::shared_ptr<StorageService> service);
    // Where the area's work runs; tests hold work back with a pool of their own. The pool must
    // outlive the work it is given.
    void setWorkPool(QThreadPool* pool);
    // The graph as background readers see it (the safety validator reads it from any thread).
    const std::shared_ptr<GraphBox>& graphBox() const { return graphBox_; }

    // --- The ownership graph ---
    // Builds the ownership graph in the background unless one exists (`force` rebuilds); one
    // build at a time, a forced request meanwhile runs once it ends. A built graph is measured
    // (`refreshPathSizes`) and announced with `graphBuilt`.
    void loadGraph(bool force);

    // --- What the screens show beside applications and leftovers ---
    // Sizes, ages and last-used dates of the graph's applications and leftovers; a newer run
    // supersedes an older one. Nothing without the index or a graph.
    void refreshPathSizes();
    // What data the application `bundleID` owns, handed to `done` on the GUI thread; none
    // without the storage service or a graph.
    void appDependencies(const std::string& bundleID,
                         std::function<void(std::optional<AppDependencies>)> done);
    // The plain-language description of `app`; none without a graph.
    std::optional<AppDescription> describe(const InstalledApp& app) const;

    // --- The quit state of an application's removal (the model's removal reports it) ---
    // The application at `path` was asked to quit and is waited for.
    void quitAsked(const std::string& path);
    // The wait for the application at `path` ended, whether or not it quit.
    void quitWaitEnded(const std::string& path);
    // The application did not quit: the screen offers to force it.
    void wouldNotQuit(AppWouldNotQuit pending);
    // The offer to force an application is answered or withdrawn.
    void dismissWouldNotQuit();

Q_SIGNALS:
    // A new graph is in `graph` and the graph box, after its measuring started.
    void graphBuilt();

private:
    // The steps of one run of refreshPathSizes after the index's sizes; each stops once a
    // newer run has started.
    void measurePathSizes(RefreshGeneration::Ticket run,
                          std::shared_ptr<const OwnershipGraph> graph,
                          std::vector<std::string> unsized, std::size_t from);
    void refreshAppDataDates(RefreshGeneration::Ticket run,
                             std::shared_ptr<const OwnershipGraph> graph);

    std::string home_;
    AppClock& clock_;
    std::function<const SystemSnapshot&()> snapshot_;
    std::shared_ptr<StorageIndex> index_;
    std::shared_ptr<StorageService> service_;
    std::shared_ptr<GraphBox> graphBox_;
    QThreadPool* pool_ = QThreadPool::globalInstance();
    RefreshGeneration pathSizeRuns_;
};

} // namespace orvane
