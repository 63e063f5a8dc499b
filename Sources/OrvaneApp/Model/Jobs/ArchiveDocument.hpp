#pragma once

#include "OrvaneApp/Model/Jobs/ArchiveNode.hpp"
#include "OrvaneApp/Model/Shell/Observed.hpp"
#include "OrvaneCore/Stores/AuditOutcome.hpp"
#include "OrvaneStorage/Archive/ArchiveExtraction.hpp"
#include "OrvaneStorage/Archive/ArchivePhase.hpp"
#include "OrvaneStorage/Archive/ArchivePlacing.hpp"
#include "OrvaneStorage/Archive/Manifest.hpp"
#include "OrvaneStorage/Safety/CompressionStop.hpp"

#include <QObject>
#include <QPointer>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace orvane {

class AppModel;

// Where an archive document is: reading its table of contents, showing it, extracting,
// waiting for a choice about items in the way, done, or unreadable.
namespace ArchiveStage {
struct Loading {
    friend bool operator==(const Loading&, const Loading&) = default;
};
struct Ready {
    friend bool operator==(const Ready&, const Ready&) = default;
};
struct Working {
    ZrkArchive::Phase phase = ZrkArchive::Phase::extracting;
    std::int64_t done = 0;
    std::int64_t total = 0;
    friend bool operator==(const Working&, const Working&) = default;
};
struct Conflicts {
    ZrkArchive::Prepared prepared;
    // One preparation is one working folder.
    friend bool operator==(const Conflicts& a, const Conflicts& b) {
        return a.prepared.archive == b.prepared.archive && a.prepared.staging == b.prepared.staging;
    }
};
struct Finished {
    std::string message;
    // The path the window offers to show in the file manager.
    std::optional<std::string> reveal;
    bool archiveGone = false;
    friend bool operator==(const Finished&, const Finished&) = default;
};
struct Failed {
    std::string reason;
    friend bool operator==(const Failed&, const Failed&) = default;
};
using Value = std::variant<Loading, Ready, Working, Conflicts, Finished, Failed>;
} // namespace ArchiveStage

using ArchiveStageValue = ArchiveStage::Value;
using ArchiveManifestValue = std::optional<ZrkArchive::Manifest>;
using ArchiveStopToken = std::shared_ptr<CompressionStop>;

// The model behind one archive window: the table of contents read in the background, its
// contents tree, the user's selection in it, and extraction next to the archive in two steps
// (prepare into a hidden working folder, then put in place under a conflict policy). Lives on
// the GUI thread; file work runs on the thread pool and reports back while the document exists.
class ArchiveDocument : public QObject {
    Q_OBJECT

    ORVANE_OBSERVED(ArchiveManifestValue, manifest, Manifest, CompareEqual)
    ORVANE_OBSERVED(std::vector<ArchiveNode>, roots, Roots, CompareEqual)
    ORVANE_OBSERVED(std::set<std::string>, selection, Selection, CompareEqual)
    ORVANE_OBSERVED(ArchiveStageValue, stage, Stage, AlwaysNotify)
    ORVANE_OBSERVED(std::int64_t, archiveBytes, ArchiveBytes, CompareEqual)
    ORVANE_OBSERVED(std::optional<std::string>, notice, Notice, CompareEqual)
    ORVANE_OBSERVED(ArchiveStopToken, stop, Stop, AlwaysNotify)

public:
    static constexpr const char* unsafeArchive =
        "This archive lists a path that is not safe to extract, so it was not opened.";
    static constexpr const char* auditUnwritable =
        "Nothing was extracted: the action log cannot be written.";

    // Starts loading at once. The model is held weakly: without it nothing is extracted.
    ArchiveDocument(std::string archivePath, AppModel* model, QObject* parent = nullptr);

    const std::string& path() const { return path_; }

    // Reads the table of contents and builds the tree.
    void load();
    // The selection without paths that lie below another selected path, sorted.
    std::vector<std::string> selectedPaths() const;
    // The bytes of the file entries `selectedPaths` would extract; 0 without a manifest.
    std::int64_t selectedBytes() const;
    // Extracts everything (none) or the given archive-relative paths next to the archive.
    void extract(const std::optional<std::vector<std::string>>& paths);
    // Puts a prepared extraction in place; under `replace` an item in the way is moved into
    // the quarantine, never deleted.
    void finish(ZrkArchive::Prepared prepared, ZrkArchive::ConflictPolicy policy);
    // Abandons a prepared extraction; nothing is changed.
    void cancelConflicts(ZrkArchive::Prepared prepared);

    // The sentence of a finished extraction.
    static std::string finishedMessage(const ZrkArchive::Prepared& prepared,
                                       ZrkArchive::ConflictPolicy policy,
                                       const std::vector<std::string>& problems,
                                       bool archiveDeleted);

private:
    void recordExtraction(AuditOutcome outcome, const std::string& detail);

    std::string path_;
    QPointer<AppModel> model_;
};

} // namespace orvane
