#pragma once

#include "OrvaneApp/Model/Quarantine/PurgeProgress.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineTotals.hpp"
#include "OrvaneApp/Model/Shell/Observed.hpp"
#include "OrvaneApp/Model/SystemHelper/SysHelperClient.hpp"
#include "OrvaneApp/Model/SystemHelper/SystemHelperRoad.hpp"
#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "OrvaneStorage/Quarantine/QuarantinedItem.hpp"
#include "OrvaneStorage/Quarantine/RecoveryReport.hpp"
#include "OrvaneStorage/Quarantine/UnjournalledItem.hpp"
#include "OrvaneStorage/SystemQuarantine/QuarantinedEntry.hpp"

#include <QObject>
#include <QThreadPool>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

class ActionGate;
class AppClock;
class AuditLog;
struct AppSettings;
class OutcomeLog;

// What one read of the quarantine's journal and folder found, published whole.
struct QuarantineLists {
    std::vector<QuarantinedItem> items;
    std::vector<UnjournalledItem> found;
    std::int64_t bytes = 0;
    std::vector<QuarantinedItem> expired;
};

// By path: why the system helper did not move it.
using AdminMoveProblems = std::map<std::string, std::string>;

// The quarantines of the application model and the privileged system helper. The user's
// quarantine: what it holds, what lies in it without a journal row, what is past the retention,
// what an interrupted clean-up left to settle, and the put-backs and deletions under way. The
// system quarantine: what its manifest lists and the entry an action works on. The system
// helper: whether its service is installed, its installation and removal, the one road every
// request to it takes, and the moves of system items into the system quarantine that the
// removals of the other areas make. Owned by `AppModel`, which hands it the executor once the
// storage side opens and publishes the lists its refreshes read; lives on the GUI thread.
// Each put-back and deletion is one clean-up action under a confirmation for exactly the
// chosen items, told on the Clean up screens; the executor does the user quarantine's file work
// and journals it, the helper alone changes the system quarantine. Screens read the fields and
// call the operations; only the area writes the fields, and `QuarantineStateInjection` for
// tests and renders.
class QuarantineModel : public QObject {
    Q_OBJECT
    friend class QuarantineStateInjection;

    // Where the quarantined items lie when the quarantine's journal could not be read (the
    // main database did not open, so this session's journal is an empty one in memory); none
    // when it was read.
    ORVANE_OBSERVED_READONLY(std::optional<std::string>, quarantineUnreadFolder,
                             QuarantineUnreadFolder, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::vector<QuarantinedItem>, quarantine, Quarantine, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::int64_t, quarantineBytes, QuarantineBytes, CompareEqual)
    // What lies in batch folders of the quarantine that its journal does not know (a lost or
    // emptied database): listed apart, to be put back by key. Empty while the journal could
    // not be read, since then nothing tells which batches it knows.
    ORVANE_OBSERVED_READONLY(std::vector<UnjournalledItem>, foundInQuarantine, FoundInQuarantine,
                             CompareEqual)
    ORVANE_OBSERVED_READONLY(std::vector<QuarantinedItem>, expired, Expired, CompareEqual)
    // What settling an interrupted clean-up did at start; none when there was nothing to settle.
    ORVANE_OBSERVED_READONLY(std::optional<RecoveryReport>, recovery, Recovery, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::set<std::int64_t>, restoring, Restoring, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::set<std::int64_t>, purging, Purging, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::optional<PurgeProgress>, purgeProgress, PurgeProgress,
                             CompareEqual)
    // What the system quarantine's manifest listed when it was last read.
    ORVANE_OBSERVED_READONLY(std::vector<SystemData::QuarantinedEntry>, systemQuarantine,
                             SystemQuarantine, CompareEqual)
    // The id of the entry a system quarantine action works on, "*" for the whole quarantine.
    ORVANE_OBSERVED_READONLY(std::optional<std::string>, systemQuarantineBusy, SystemQuarantineBusy,
                             CompareEqual)
    // The helper's installation or removal waits for the administrator.
    ORVANE_OBSERVED_READONLY(bool, helperBusy, HelperBusy, CompareEqual)
    ORVANE_OBSERVED_READONLY(bool, sysHelperInstalled, SysHelperInstalled, CompareEqual)

public:
    // How many probes an installation makes for the service, and the pause after each.
    static constexpr int installProbes = 20;
    static constexpr std::chrono::milliseconds installProbePause{250};
    // How often emptying both quarantines looks whether the user quarantine's purge ended.
    static constexpr std::chrono::milliseconds emptyAllPoll{200};

    // `dataFolder` is the application's data folder, whose space reserve a deletion on a full
    // volume may use; `settings` answers the application's settings. Reads the system
    // quarantine's manifest. `outcomes`, `actionGate` and `clock` must outlive the area.
    QuarantineModel(OutcomeLog& outcomes, ActionGate& actionGate, std::shared_ptr<AuditLog> audit,
                    std::filesystem::path dataFolder, SystemHelperRoad helper, AppClock& clock,
                    std::function<const AppSettings&()> settings);
    ~QuarantineModel() override;

    // Where the area's work runs; tests hold work back with a pool of their own. The pool must
    // outlive the work it is given.
    void setWorkPool(QThreadPool* pool);

    // --- Opening ---
    // The executor, once it opened; until then nothing is put back or deleted.
    void open(std::shared_ptr<CleanupExecutor> executor);
    // The journal could not be read: the items lie in `folder`, and an empty list must not pass
    // for an empty quarantine.
    void journalUnread(std::string folder);
    // Settles what an interrupted clean-up left (and what killed archive runs left in the
    // folders they noted) and keeps the report when it did anything. Needs the executor.
    void recoverInterrupted();
    // The lists a refresh read, each field in turn.
    void showLists(QuarantineLists lists);

    // --- The user's actions ---
    // Puts quarantined items back, deletes them for good, or deletes every listed one, those
    // found without a journal row included.
    void restore(const std::vector<std::int64_t>& itemIDs);
    void purge(const std::vector<std::int64_t>& itemIDs);
    void emptyQuarantine();
    // Puts items found in the quarantine without a journal row back, by key: to where they
    // came from, or into `intoFolder` when given.
    void restoreFound(const std::vector<std::string>& keys,
                      const std::optional<std::string>& intoFolder);
    // What the user and the system quarantine hold together, from the current state: the
    // items found without a journal row count as everything else does.
    QuarantineTotals quarantineTotals() const;

    // --- The system quarantine ---
    // Reads the system quarantine's manifest now.
    void refreshSystemQuarantine();
    // The system quarantine's actions, one cleanup action each, audited before the helper
    // is asked. Emptying deletes exactly the entries listed when it was asked for.
    void restoreSystemItem(const SystemData::QuarantinedEntry& entry);
    void purgeSystemItem(const SystemData::QuarantinedEntry& entry);
    void emptySystemQuarantine();
    // Empties the user quarantine, then, once no action runs, the system quarantine's
    // entries listed now.
    void emptyAllQuarantines();

    // --- The system helper ---
    // Each returns at once; the helper runs off the GUI thread, through its service's socket
    // when that answers, else as its program (as root through pkexec where administrator rights
    // are needed).
    // Installs the helper as a system service (`updating`: replaces an outdated one), then
    // probes for it; nothing while an installation or removal runs. Told in the outcome log.
    void installSysHelper(bool updating);
    void removeSysHelper();
    // Whether the service answers, and what follows from it: an installation or update
    // when one is due, else `systemDataWanted`.
    void refreshSysHelperState();
    // The client of the helper's road, for work that runs it off the GUI thread itself.
    SysHelperClient sysHelperClient() const;
    // Runs `work` with the client off the GUI thread and hands its outcome to `then` on it;
    // without a system helper it fails at once.
    void askSysHelper(std::function<HelperOutcome(const SysHelperClient&)> work,
                      std::function<void(HelperOutcome)> then);
    // Moves `paths` to the system quarantine through the helper (a path "/.snapshot/NAME"
    // deletes the local snapshot NAME instead); tells the paths it did not move in
    // `rowProblemsFound`, then hands `then` the lines to report.
    void adminQuarantine(const std::vector<std::string>& paths,
                         std::function<void(std::vector<std::string>)> then);

Q_SIGNALS:
    // Items are about to be put back to `originalPaths`: they no longer count as removed.
    void restoreStarting(const std::vector<std::string>& originalPaths);
    // A put-back ended; the folders of `places` are to be read again, then the storage side.
    void itemsPutBack(const std::vector<std::string>& places);
    // A deletion ended; the storage side is to be refreshed.
    void itemsDeleted();
    // The system helper did not move these paths: their rows say why.
    void rowProblemsFound(const AdminMoveProblems& problems);
    // The settings are to be saved, with the helper's declined choice set first when given.
    void settingsToSave(std::optional<bool> helperDeclined);
    // The helper's state is known and nothing is to be installed: the System Data areas are to
    // be measured (as administrator when it is installed) unless a scan produced items already.
    void systemDataWanted(bool asAdministrator);
    // An installation ended: the System Data areas are to be measured again.
    void helperInstallEnded(bool installed);

private:
    void finishRestore(const std::vector<std::int64_t>& itemIDs,
                       const std::vector<std::string>& originalPaths,
                       const std::vector<RestoreResult>& results);
    // Deletes the journalled `itemIDs` and the found items of `foundKeys` for good, as one
    // action.
    void purgeItems(const std::vector<std::int64_t>& itemIDs,
                    const std::vector<std::string>& foundKeys);
    void finishPurge(const std::vector<std::int64_t>& itemIDs, const PurgeResult& result);
    void applyPurgeEvent(const PurgeEvent& event);

    struct SystemQuarantineAction;
    void runSystemQuarantineAction(SystemQuarantineAction action);
    void emptySystemEntries(std::vector<SystemData::QuarantinedEntry> confirmed);
    void emptyAllWhenIdle(std::vector<SystemData::QuarantinedEntry> confirmed);

    // Runs one helper verb off the GUI thread and hands its outcome to `then` on it.
    void runSysHelper(std::vector<std::string> arguments, bool asAdministrator,
                      std::function<void(HelperOutcome)> then);
    // One installation of the helper: what the prompt reported, and whether the user asked for
    // it; a failure the user did not ask for is not told.
    struct HelperInstallAttempt {
        bool updating = false;
        bool askedByUser = true;
        std::optional<std::string> reason;
    };
    void startSysHelperInstall(bool updating, bool askedByUser);
    void probeForInstalledHelper(HelperInstallAttempt attempt, int probe);
    void finishHelperInstall(const HelperInstallAttempt& attempt, bool installed, bool answering);

    struct AdminMove;
    struct AdminMoveRun;
    void adminQuarantineDetailed(const std::vector<std::string>& paths,
                                 std::function<void(AdminMove)> then);
    void sendMoveChunk(std::shared_ptr<AdminMoveRun> run);
    void endMove(const std::shared_ptr<AdminMoveRun>& run);
    void deleteSnapshots(std::shared_ptr<AdminMoveRun> run, std::size_t next);

    OutcomeLog& outcomes_;
    ActionGate& actionGate_;
    std::shared_ptr<AuditLog> audit_;
    std::filesystem::path dataFolder_;
    SystemHelperRoad helper_;
    AppClock& clock_;
    std::function<const AppSettings&()> settings_;
    std::shared_ptr<CleanupExecutor> executor_;
    QThreadPool* pool_ = QThreadPool::globalInstance();
};

} // namespace orvane
