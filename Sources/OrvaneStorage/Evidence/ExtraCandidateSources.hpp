#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Attachments/AttachmentStore.hpp"
#include "OrvaneStorage/Duplicates/DuplicateGroup.hpp"
#include "OrvaneStorage/Evidence/LaunchJobFolder.hpp"
#include "OrvaneStorage/Inventory/OwnershipGraph.hpp"
#include "OrvaneStorage/Planner/CleanupPlanner.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "OrvaneStorage/SystemData/SystemDataItem.hpp"
#include "OrvaneStorage/Verdicts/ModelCandidate.hpp"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane {

// The model candidates that the storage index alone cannot describe: age groups of chat and
// mail attachment folders, duplicate copies, background jobs, local snapshots, System Data
// items and the trash folders of other volumes. Each source turns its input into candidates whose
// guard reason is always set; it keeps no state, writes nothing and reports no error (what cannot
// be read leaves one entry out).
//
// A view of one planner (its rule engine, proposal building and activity provider), which
// must outlive it. Calls run on the caller's thread.
class ExtraCandidateSources {
public:
    // `removals`, when given, answers the system's removal checks of every call and must
    // outlive the sources: one gathering then reads the package lists once. Without it each
    // call reads them itself.
    explicit ExtraCandidateSources(const CleanupPlanner& planner,
                                   SystemData::RemovalChecker* removals = nullptr)
        : planner_(planner), removals_(removals) {}

    // One candidate per age group of each store; `stores` absent means every known store
    // of the rule engine's home folder.
    std::vector<ModelCandidate>
    attachmentCandidates(const std::optional<std::vector<AttachmentStore>>& stores, Date now) const;

    // One candidate per file of each group except its first, the copy that stays.
    std::vector<ModelCandidate> duplicateCandidates(const std::vector<DuplicateGroup>& groups,
                                                    bool snapshotsPresent, Date now) const;

    // One candidate per background-job file of the user's and the system's job folders.
    // `graph` may be null.
    std::vector<ModelCandidate> launchdCandidates(const OwnershipGraph* graph, Date now) const;
    // The same over the given job folders, in their order.
    std::vector<ModelCandidate>
    launchdCandidates(const OwnershipGraph* graph, Date now,
                      const std::vector<LaunchJobFolder>& folders) const;

    // One candidate per local snapshot name of the start-up volume. A btrfs snapshot is dated
    // and named by the tool that made it (Timeshift, snapper), whose records are read below
    // `root` ("" on the running system); only that tool removes it, so it is offered for
    // information.
    std::vector<ModelCandidate> snapshotCandidates(const std::vector<std::string>& names, Date now,
                                                   const std::string& root = "") const;

    // One candidate per System Data item whose path is not in `excluding`.
    std::vector<ModelCandidate> systemDataCandidates(const std::vector<SystemData::Item>& items,
                                                     const std::set<std::string>& excluding,
                                                     Date now) const;

    // One candidate per trash folder of the running user on a mounted volume (VolumeTrash)
    // that holds anything: its `files` folder, offered as the home's trash is, at its size on
    // that volume.
    std::vector<ModelCandidate> volumeTrashCandidates(Date now) const;

    // Leaves out the candidates that hold installed software (an application's folder is the
    // candidate or lies inside it): software is removed as an application, and only what
    // removed software left is offered among the other data.
    static void leaveOutInstalledSoftware(std::vector<ModelCandidate>& candidates,
                                          const OwnershipGraph* graph);

private:
    const CleanupPlanner& planner_;
    SystemData::RemovalChecker* removals_;
};

} // namespace orvane
