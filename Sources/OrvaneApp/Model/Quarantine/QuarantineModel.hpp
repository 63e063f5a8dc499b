#pragma once

#include "OrvaneApp/Model/Observed.hpp"
#include "OrvaneApp/Model/Quarantine/PurgeProgress.hpp"
#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "OrvaneStorage/Quarantine/QuarantinedItem.hpp"
#include "OrvaneStorage/Quarantine/RecoveryReport.hpp"
#include "OrvaneStorage/Quarantine/UnjournalledItem.hpp"

#include <QObject>
#include <QThreadPool>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

class ActionGate;
class AppClock;
class OutcomeLog;

// What one read of the quarantine's journal and folder found, published whole.
struct QuarantineLists {
    std::vector<QuarantinedItem> items;
    std::vector<UnjournalledItem> found;
    std::int64_t bytes = 0;
    std::vector<QuarantinedItem> expired;
};

// The user's quarantine in the application model: what it holds, what lies in it without a
// journal row, what is past the retention, what an interrupted clean-up left to settle, and
// the put-backs and deletions under way. Owned by `AppModel`, which hands it the executor once
// the storage side opens and publishes the lists its refreshes read; lives on the GUI thread.
// Each put-back and deletion is one clean-up action under a confirmation for exactly the
// chosen items, told on the Clean up screens; the executor does the file work and journals it.
// Screens read the fields and call the operations; only the area writes the fields, and
// `QuarantineStateInjection` for tests and renders.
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

public:
    // `dataFolder` is the application's data folder, whose space reserve a deletion on a full
    // volume may use. `outcomes`, `actionGate` and `clock` must outlive the area.
    QuarantineModel(OutcomeLog& outcomes, ActionGate& actionGate, std::filesystem::path dataFolder,
                    AppClock& clock);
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
    // Puts quarantined items back, deletes them for good, or deletes every listed one.
    void restore(const std::vector<std::int64_t>& itemIDs);
    void purge(const std::vector<std::int64_t>& itemIDs);
    void emptyQuarantine();
    // Puts items found in the quarantine without a journal row back, by key: to where they
    // came from, or into `intoFolder` when given.
    void restoreFound(const std::vector<std::string>& keys,
                      const std::optional<std::string>& intoFolder);

Q_SIGNALS:
    // Items are about to be put back to `originalPaths`: they no longer count as removed.
    void restoreStarting(const std::vector<std::string>& originalPaths);
    // A put-back ended; the folders of `places` are to be read again, then the storage side.
    void itemsPutBack(const std::vector<std::string>& places);
    // A deletion ended; the storage side is to be refreshed.
    void itemsDeleted();

private:
    void finishRestore(const std::vector<std::int64_t>& itemIDs,
                       const std::vector<std::string>& originalPaths,
                       const std::vector<RestoreResult>& results);
    void finishPurge(const std::vector<std::int64_t>& itemIDs, const PurgeResult& result);
    void applyPurgeEvent(const PurgeEvent& event);

    OutcomeLog& outcomes_;
    ActionGate& actionGate_;
    std::filesystem::path dataFolder_;
    AppClock& clock_;
    std::shared_ptr<CleanupExecutor> executor_;
    QThreadPool* pool_ = QThreadPool::globalInstance();
};

} // namespace orvane
