#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Attachments/AttachmentStore.hpp"
#include "OrvaneStorage/Content/UserDocuments.hpp"
#include "OrvaneStorage/Duplicates/DuplicateGroup.hpp"
#include "OrvaneStorage/Inventory/OwnershipGraph.hpp"
#include "OrvaneStorage/Planner/CleanupPlanner.hpp"
#include "OrvaneStorage/Safety/SafetyPolicy.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "OrvaneStorage/SystemData/SystemDataItem.hpp"
#include "OrvaneStorage/Verdicts/ModelCandidate.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

// What one gathering of model candidates is asked for.
struct ModelCandidateRequest {
    // Installed applications and their data; null before the inventory is built.
    const OwnershipGraph* graph = nullptr;
    // Lower-case names of installed command-line tools (installedCommands).
    std::set<std::string> commands = {};
    // When each installed application, by path, was last used (applicationLastUsed).
    std::map<std::string, Date> appLastUsed = {};
    // Smallest allocated size of an ordinary candidate.
    std::int64_t minSize = 1048576;
    // Smallest size of a stale large file, and the whole days without change that make it
    // stale.
    std::int64_t largeFileSize = 209715200;
    int staleDays = 180;
    bool snapshotsPresent = false;
    // Every age is measured from here.
    Date now = Date();
    // The most candidates returned; 0 gives none after all the work, a negative limit none.
    std::int64_t limit = 5000;
    // Whether file contents are looked at.
    bool probeContent = true;
    // Items at or under these paths are left out entirely.
    std::vector<std::string> skipProbing = {};
    // Who owns a path; absent means the owner lstat reports (links not followed), none when
    // lstat fails.
    std::function<std::optional<std::uint32_t>(const std::string&)> ownerUID = {};
    // Answers the system's removal checks when given, so that one gathering reads the
    // package lists once; it must outlive the call. Absent, the call reads them itself.
    SystemData::RemovalChecker* removals = nullptr;
    // Items this policy always refuses by their path alone (the home folder's standard
    // folders, the tool's own data) are not candidates; it must outlive the call.
    const SafetyPolicy* policy = nullptr;
};

// The inputs of the candidate sources that the storage index cannot describe.
struct ExtraCandidateRequest {
    // System Data items and the paths among them to leave out.
    std::vector<SystemData::Item> systemDataItems = {};
    std::set<std::string> systemDataExcluding = {};
    // Background jobs are always read; `graph` of the main request names their owners.
    // Local snapshot names of the start-up volume.
    std::vector<std::string> snapshotNames = {};
    // Attachment age groups, asked for only with the candidates of protected folders; the
    // stores absent means every known store.
    bool includeAttachments = false;
    std::optional<std::vector<AttachmentStore>> attachmentStores = {};
    // Duplicate copies, likewise asked for only with protected folders.
    std::vector<DuplicateGroup> duplicateGroups = {};
};

// Gathers the items of the storage index worth asking a language model about and
// everything the model should know of each: rule candidates, the children of conventional
// application folders, of system-wide data folders and of the folders of the user's own data
// sets, large files nobody touched for months, downloaded local models and installed
// applications. Each surviving item becomes a ModelCandidate: the planner's proposal with a
// few fields adjusted, its ItemEvidence, and the guard sentence that keeps it from being
// pre-selected or removed. Largest first (equal sizes by path, greater first), cut to the
// request's limit.
//
// A view of one planner, which must outlive it; keeps nothing between calls. Reads the
// index, the rules, the process lists, once per call and only when a downloaded model has
// running owners the machine's open files, and for content probes the first bytes of files;
// writes nothing. Every index read is bounded (`Bounds`).
class ModelCandidateList {
public:
    // The limits of every read; tests make them small to show that each one holds.
    struct Bounds {
        std::int64_t childrenPerFolder = 20000;
        std::int64_t grandchildrenPerChild = 400;
        std::int64_t largeFiles = 400;
        std::int64_t modelStoreChildren = 2000;
        std::int64_t gitFolders = 100000;
        std::int64_t childrenPerCandidate = 8;
        std::int64_t summaryEntries = 800;
        std::int64_t sampleLength = 120;
        std::int64_t protectedInsideFolders = 20000;
        // Entries looked at for the user's documents inside an application's data folder.
        std::int64_t documentEntries = 5000;
    };

    // The paths held open by running processes; by default OpenFiles::paths.
    using OpenPaths = std::function<std::set<std::string>()>;

    explicit ModelCandidateList(const CleanupPlanner& planner);
    ModelCandidateList(const CleanupPlanner& planner, Bounds bounds, OpenPaths openPaths);

    // Contract: fails with the index's error (DatabaseError) when an index read of the
    // collection fails, with no partial result; a failing ".git" query or listing of one
    // candidate's children gives an empty result instead.
    std::vector<ModelCandidate> modelCandidates(const ModelCandidateRequest& request) const;

    // modelCandidates followed by the System Data items, the background jobs and the local
    // snapshots, then the attachment age groups and the duplicate copies when asked for, in
    // that order. The vendor annotation is the caller's next step.
    std::vector<ModelCandidate> withExtraSources(const ModelCandidateRequest& request,
                                                 const ExtraCandidateRequest& extra) const;

private:
    struct Entry;
    struct Shared;

    std::map<std::string, Entry> collect(const ModelCandidateRequest& request,
                                         std::set<std::string>& containers) const;
    std::optional<ModelCandidate> evaluate(const Entry& entry, const ModelCandidateRequest& request,
                                           Shared& shared) const;

    // The steps of `evaluate`, in its order.
    struct Facts;
    struct Use;
    struct Administration;
    struct Content;
    bool excluded(Facts& facts, Shared& shared) const;
    std::optional<CleanupProposal> proposalFor(Facts& facts, const Shared& shared) const;
    Use useOf(const Facts& facts, const CleanupProposal& proposal, Shared& shared) const;
    Administration administrationOf(const Facts& facts, Shared& shared) const;
    std::optional<std::string> offerOnlyReason(const Facts& facts, const Use& use,
                                               bool insideHome) const;
    std::optional<std::string> guardReason(const Facts& facts, const CleanupProposal& proposal,
                                           const Use& use, const Administration& administration,
                                           const Shared& shared) const;
    // The user's own work the item is or holds, read where a guard would name it.
    std::optional<UserDocuments::Work> usersWork(const Facts& facts,
                                                 const CleanupProposal& proposal) const;
    std::string ownerSignal(const Facts& facts, const CleanupProposal& proposal) const;
    std::vector<std::string> signalsOf(const Facts& facts, const CleanupProposal& proposal,
                                       const Use& use, bool foreign) const;
    std::vector<std::string> childNames(const Facts& facts) const;
    Content contentOf(const Facts& facts) const;

    const CleanupPlanner& planner_;
    Bounds bounds_;
    OpenPaths openPaths_;
};

} // namespace orvane
