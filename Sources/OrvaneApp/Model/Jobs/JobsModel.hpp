#pragma once

#include "OrvaneApp/Model/Jobs/ArchiveState.hpp"
#include "OrvaneApp/Model/Jobs/CompressState.hpp"
#include "OrvaneApp/Model/Shell/Observed.hpp"
#include "OrvaneCore/Records/DataCategory.hpp"
#include "OrvaneStorage/Compression/CompressionDecline.hpp"

#include <QObject>
#include <QThreadPool>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

class AppClock;
class AuditLog;
class OutcomeLog;
class SafetyPolicy;

// By item path: the problem line a job sets for the item's row, or none to clear it.
using RowProblemChanges = std::map<std::string, std::optional<std::string>>;

// The archive and compression jobs of the application model: one archive job (with the quit
// requests for its blockers) and one compression or undo job at a time, their observable state
// and the compression offers of the screens. Owned by `AppModel`, which keeps the rows' problem
// lines and refreshes the storage side after a job; lives on the GUI thread. A job keeps its
// outcome in its own state and tells its sentence only as the newest of the run. Screens read the
// fields and call the operations; only the area writes the fields, and `JobsStateInjection` for
// tests and renders.
//
// Each job writes its "started" audit entry before touching anything and refuses with a
// sentence when it cannot. The jobs run their items one at a time on the work pool.
class JobsModel : public QObject {
    Q_OBJECT
    friend class JobsStateInjection;

    ORVANE_OBSERVED_READONLY(ArchiveState, archiveJob, ArchiveJob, AlwaysNotify)
    ORVANE_OBSERVED_READONLY(CompressState, compressionJob, CompressionJob, AlwaysNotify)

public:
    using DeclinedFiles = std::shared_ptr<const std::map<std::string, CompressionDecline>>;

    // `dataFolder` holds the compression log, the declined list and the archive work register;
    // `removalPolicy` answers the application's removal policy (made on first use). `outcomes`
    // and `clock` must outlive the area.
    JobsModel(std::shared_ptr<AuditLog> audit, OutcomeLog& outcomes, std::string home,
              std::filesystem::path dataFolder, AppClock& clock,
              std::function<const SafetyPolicy&()> removalPolicy);
    ~JobsModel() override;

    // Where the jobs' work runs; tests hold work back with a pool of their own. The pool must
    // outlive the work it is given.
    void setWorkPool(QThreadPool* pool);

    // --- Archive ---
    // Packs each admitted item into a ".zrk" archive beside it, checks it and removes the item.
    // A path named twice is archived once. The outcome is `area`'s, which asked.
    void archive(const std::vector<std::string>& paths, ActionArea area = ActionArea::disk);
    // Asks the running archive job to stop: the current item ends as the library decides, the
    // rest are skipped. Nothing without a running job.
    void stopArchiving();
    // Asks (or, with `force`, makes) the processes that kept `path` from being archived quit,
    // waits for them and then archives the item again. Processes are reached only by the
    // identity recorded with the blockers; protected ones never.
    void quitBlockers(const std::string& path, bool force);
    // The user has read the last archive request's outcome.
    void dismissArchiveOutcome();
    // The pause between two checks of a quit wait and the number of pauses before it gives up.
    static constexpr std::chrono::milliseconds quitPause{200};
    static constexpr int quitPauses = 50;

    // --- Compression ---
    // Compresses each admitted item in place (btrfs transparent compression). The outcome is
    // `area`'s, which asked.
    void compress(const std::vector<std::string>& paths, ActionArea area = ActionArea::disk);
    // Stops the running compression job before its next file.
    void stopCompressing();
    // Rewrites the files uncompressed; files another process holds open are left as they are.
    // Dropped without a word while a compression or undo job runs. The outcome is `area`'s.
    void undoCompression(const std::vector<std::string>& paths, ActionArea area = ActionArea::disk);
    // The user has read the last compression request's outcome.
    void dismissCompressionOutcome();
    // Whether the screens offer in-place compression for `path` of `category`: the advice,
    // and not a file declined before that is still of the size and age it had then. Reads no
    // file: the declined list comes from `compressionJob().declined`.
    bool offersCompression(const std::string& path, DataCategory category) const;
    // Why `path` cannot be compressed where it lies: its volume has no transparent
    // compression. Reads the mount table once per device, then answers from memory.
    std::optional<std::string> compressionVolumeRefusal(const std::string& path) const;
    // The compression log and the declined list in the data folder.
    std::string compressionLogPath() const;
    std::string compressionDeclinesPath() const;
    // Reads the declined list off the GUI thread into `compressionJob().declined`; called at
    // start, and a compression job reads it again when it ends.
    void loadCompressionDeclines();

Q_SIGNALS:
    // Rows' problem lines to set or clear, in one change.
    void rowProblemsChanged(const RowProblemChanges& changes);
    // An archive or compression job ended: the folders of `paths` are to be read again.
    void itemsReplaced(const std::vector<std::string>& paths);
    // An undo job ended: the files were rewritten where they are.
    void filesRewritten();

private:
    struct ArchiveRun;
    struct CompressionRun;
    struct UndoRun;
    struct QuitWait;
    void archiveNext(std::shared_ptr<ArchiveRun> run, std::size_t position);
    void endArchiveJob(std::shared_ptr<ArchiveRun> run);
    void checkQuitWait(std::shared_ptr<QuitWait> wait);
    void compressNext(std::shared_ptr<CompressionRun> run, std::size_t position);
    void endCompressionJob(std::shared_ptr<CompressionRun> run);
    void storeDeclines(DeclinedFiles declined);
    void undoNext(std::shared_ptr<UndoRun> run, std::size_t position);
    void endUndoJob(std::shared_ptr<UndoRun> run);

    std::shared_ptr<AuditLog> audit_;
    OutcomeLog& outcomes_;
    std::string home_;
    std::filesystem::path dataFolder_;
    AppClock& clock_;
    std::function<const SafetyPolicy&()> removalPolicy_;
    QThreadPool* pool_ = QThreadPool::globalInstance();
    // Tags the progress of each job, so that a late report of an earlier job is dropped.
    std::uint64_t archiveJobSerial_ = 0;
    std::uint64_t compressionJobSerial_ = 0;
    // By device number: the file-system type of the volumes asked about, for the
    // compression refusal.
    mutable std::map<std::uint64_t, std::string> volumeTypes_;
};

} // namespace orvane
