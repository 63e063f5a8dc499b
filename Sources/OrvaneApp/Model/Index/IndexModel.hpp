#pragma once

#include "OrvaneApp/Model/Index/BrowseRow.hpp"
#include "OrvaneApp/Model/Shell/CancelOnExit.hpp"
#include "OrvaneApp/Model/Shell/Observed.hpp"
#include "OrvaneApp/Model/Shell/RefreshGeneration.hpp"
#include "OrvaneApp/Model/Shell/TaskHandle.hpp"
#include "OrvaneApp/Model/SystemHelper/SysHelperClient.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Model/IndexedItem.hpp"
#include "OrvaneStorage/Model/ScanKind.hpp"
#include "OrvaneStorage/Model/ScanProgress.hpp"
#include "OrvaneStorage/Model/ScanSummary.hpp"
#include "OrvaneStorage/Scanner/UnreadableFolder.hpp"
#include "OrvaneStorage/Service/StorageOverview.hpp"
#include "OrvaneStorage/Service/SystemDataExplanation.hpp"
#include "OrvaneStorage/SystemData/SystemDataItem.hpp"

#include <QObject>
#include <QThreadPool>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class AppClock;
class AuditLog;
class CleanupExecutor;
class DuplicateBox;
class RuleEngine;
class StorageIndex;
class StorageScanner;
class StorageService;
struct OwnershipGraph;

// The index area of the application model: scans and their progress, the overview and the
// System Data explanation of the indexed data, the folders a scan could not read, the browser
// over the index and its search, and the System Data areas the system helper measures. Owned by
// `AppModel`, which hands it the storage services once they open and drives the storage refresh
// that also reads the quarantine; lives on the GUI thread. Screens read the fields and call the
// operations; only the area writes the fields, and `IndexStateInjection` for tests and renders.
class IndexModel : public QObject {
    Q_OBJECT
    friend class IndexStateInjection;

    ORVANE_OBSERVED_READONLY(std::optional<StorageOverview>, overview, Overview, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::optional<SystemDataExplanation>, systemData, SystemData,
                             CompareEqual)
    // The first folders the scans could not read, each with why, as they are now.
    ORVANE_OBSERVED_READONLY(std::vector<UnreadableFolder>, unreadableFolders, UnreadableFolders,
                             CompareEqual)
    // A storage refresh runs.
    ORVANE_OBSERVED_READONLY(bool, loading, Loading, CompareEqual)
    ORVANE_OBSERVED_READONLY(bool, scanning, Scanning, CompareEqual)
    ORVANE_OBSERVED_READONLY(bool, retryingUnreadable, RetryingUnreadable, CompareEqual)
    ORVANE_OBSERVED_READONLY(ScanKind, scanKind, ScanKind, CompareEqual)
    ORVANE_OBSERVED_READONLY(ScanProgress, progress, Progress, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::optional<ScanSummary>, lastSummary, LastSummary, CompareEqual)
    // Cancelling it cancels the running scan; kept after the scan until the next one.
    ORVANE_OBSERVED_READONLY(std::optional<TaskHandle>, scanTask, ScanTask, CompareEqual)
    // The sentence under the scan controls about the last scan.
    ORVANE_OBSERVED_READONLY(std::optional<std::string>, scanMessage, ScanMessage, CompareEqual)
    // The browser: the folders opened from the roots, the rows of the open one (the roots at
    // the top) and the rows found by a search, while one is open.
    ORVANE_OBSERVED_READONLY(std::vector<IndexedItem>, crumbs, Crumbs, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::vector<BrowseRow>, rows, Rows, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::vector<IndexedItem>, roots, Roots, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::optional<std::vector<BrowseRow>>, searchResults, SearchResults,
                             CompareEqual)
    // The System Data areas as the system helper last measured them.
    ORVANE_OBSERVED_READONLY(std::vector<SystemData::Item>, systemItems, SystemItems, CompareEqual)
    ORVANE_OBSERVED_READONLY(bool, systemScannedAsAdmin, SystemScannedAsAdmin, CompareEqual)
    ORVANE_OBSERVED_READONLY(bool, systemScanRunning, SystemScanRunning, CompareEqual)

public:
    // Runs the system helper's "scan" (as root with `asAdministrator`) off the GUI thread and
    // hands its outcome to the callback on it.
    using SystemHelperScan =
        std::function<void(bool asAdministrator, std::function<void(HelperOutcome)> then)>;

    // What the area asks of the rest of the model.
    struct Hooks {
        // The latest ownership graph, which scans record with their history.
        std::function<std::shared_ptr<const OwnershipGraph>()> graph;
        // The folders a scan leaves out now.
        std::function<std::vector<std::string>()> scanExclusions;
        SystemHelperScan systemHelperScan;
    };

    // `clock` must outlive the area.
    IndexModel(std::string home, AppClock& clock, std::shared_ptr<AuditLog> audit, Hooks hooks);
    ~IndexModel() override;

    // The storage services, once they opened; until then nothing is scanned, browsed or
    // searched. The executor alone may open (the index did not): the refresh then reads no
    // overview.
    void open(std::shared_ptr<StorageIndex> index, std::shared_ptr<StorageScanner> scanner,
              std::shared_ptr<StorageService> service, std::shared_ptr<const RuleEngine> rules,
              std::shared_ptr<CleanupExecutor> executor);
    // Where the area's work runs; tests hold work back with a pool of their own. The pool must
    // outlive the work it is given.
    void setWorkPool(QThreadPool* pool);
    // The duplicate groups of the index as background readers share them; every finished or
    // cancelled scan empties it.
    const std::shared_ptr<DuplicateBox>& duplicateBox() const { return duplicateBox_; }

    // --- Scans ---
    // Starts a scan of `kind` unless one runs; `scanTask` cancels it. Its end is announced
    // with `scanEnded`.
    void startScan(ScanKind kind);
    // Walks again the folders a scan could not read, when Full Disk Access is granted and no
    // retry runs; `unreadableFoldersRead` tells when it read any.
    void retryUnreadableFolders();
    // Walks the indexed roots that are temporary folders or caches (which the watcher leaves
    // out) again in the background (at most once per interval, never beside a scan);
    // `onDemandRootsWalked` tells when any was walked.
    void remeasureOnDemandRoots();
    // The product is being removed: the running scan is cancelled and no scan starts again;
    // a refused removal gives the scanner back.
    void productRemovalStarted();
    void productRemovalRefused();

    // --- The browser and the index search ---
    void browseRoot();
    // Opens a folder (a child of the open one, or a crumb); leaves do nothing.
    void browse(const IndexedItem& into);
    void browseUp();
    void searchIndex(const std::string& query, bool largeFilesOnly);

    // --- The storage refresh (the model's refreshStorage drives it) ---
    // Starts a refresh: `loading` until its overview lands. A newer refresh supersedes an
    // older one.
    RefreshGeneration::Ticket beginRefresh();
    bool isCurrentRefresh(RefreshGeneration::Ticket ticket) const;
    // The roots the refresh read, shown while the index is open.
    void rootsRead(std::vector<IndexedItem> roots);
    // Reads the open folder of the browser again (the roots at the top).
    void reloadOpenFolder();
    // The second half of the refresh: the overview, the System Data explanation and the
    // unreadable folders, announced with `overviewRefreshed`. Without the storage service the
    // refresh ends here: false.
    bool refreshOverview(RefreshGeneration::Ticket ticket);
    void refreshFailed(RefreshGeneration::Ticket ticket);
    // The index was deleted: nothing of what was scanned shows any more.
    void forgetScans();

    // --- System Data ---
    // Measures the System Data areas through the system helper, unless a measurement runs;
    // `systemItemsMeasured` tells when new items are in.
    void scanSystemData(bool asAdministrator);

Q_SIGNALS:
    // A scan ended (finished, cancelled or failed), its sentence and summary in place.
    void scanEnded();
    // After a scan, items interrupted archives had left hidden were put back, and their
    // folders walked again; `scanMessage` tells it.
    void leftoversPutBack();
    // A retry read folders that could not be read before.
    void unreadableFoldersRead();
    // The temporary folders and caches were walked again.
    void onDemandRootsWalked();
    // The overview of a current refresh is in place and `loading` is over.
    void overviewRefreshed(bool hasScanData);
    // New System Data items are in `systemItems`.
    void systemItemsMeasured();

private:
    void reloadChildren(const IndexedItem& folder);

    std::string home_;
    AppClock& clock_;
    std::shared_ptr<AuditLog> audit_;
    Hooks hooks_;
    std::shared_ptr<StorageIndex> index_;
    std::shared_ptr<StorageScanner> scanner_;
    // The scanner while the product's removal holds it back.
    std::shared_ptr<StorageScanner> heldScanner_;
    std::shared_ptr<StorageService> service_;
    std::shared_ptr<const RuleEngine> rules_;
    std::shared_ptr<CleanupExecutor> executor_;
    std::shared_ptr<DuplicateBox> duplicateBox_;
    QThreadPool* pool_ = QThreadPool::globalInstance();
    RefreshGeneration refreshes_;
    RefreshGeneration browseLoads_;
    RefreshGeneration searches_;
    bool remeasuring_ = false;
    std::optional<Date> lastRemeasure_;
    // Cancels a running scan when the area goes.
    CancelOnExit scanCancel_;
};

} // namespace orvane
