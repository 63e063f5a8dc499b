#pragma once

#include "OrvaneCLI/InstalledSoftware.hpp"
#include "OrvaneCLI/SystemRoot.hpp"
#include "OrvaneStorage/Duplicates/DuplicateGroup.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Inventory/OwnershipGraph.hpp"
#include "OrvaneStorage/Inventory/ProcessActivityProvider.hpp"
#include "OrvaneStorage/Planner/CleanupPlanner.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "OrvaneStorage/Rules/RulePack.hpp"
#include "OrvaneStorage/Safety/SafetyPolicy.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "OrvaneStorage/Verdicts/ModelCandidate.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::cli {

// What cleanup candidates are gathered with: one home folder's rules, its ownership graph
// from a fresh application inventory, and the planner over an index.
struct CandidateBasis {
    std::string home;
    std::shared_ptr<StorageIndex> index;
    std::shared_ptr<const RuleEngine> rules;
    // The inventory and its graph, made when first asked.
    std::shared_ptr<const InstalledSoftware> software;
    std::shared_ptr<const ProcessActivityProvider> activity;
    std::shared_ptr<const CleanupPlanner> planner;
    // The system's removal checks, shared by every source so that the package lists are
    // read once per basis; null lets each source read them itself.
    std::shared_ptr<SystemData::RemovalChecker> removals;
    // What is always refused by its path alone is not offered; null offers it.
    std::shared_ptr<const SafetyPolicy> policy;
    // Where the system's applications, services, package lists and System Data areas are.
    SystemRoot systemRoot;

    // The built-in rules plus `extraPacks`, the inventory of `home` with the default
    // folders below `systemRoot` (made when first asked), the planner over `index` (none
    // without one) with the live process activity, and the safety policy of `home` with the
    // tool's default data folder. Never fails: an incomplete inventory gives a smaller graph.
    static CandidateBasis make(std::string home, std::shared_ptr<StorageIndex> index,
                               std::vector<RulePack> extraPacks = {},
                               SystemRoot systemRoot = SystemRoot());

    std::shared_ptr<const OwnershipGraph> graph() const { return software->graph(); }
};

// The candidates of one gathering, each source's in the order it returned them.
struct CandidateGroups {
    std::vector<ModelCandidate> model;
    std::vector<ModelCandidate> attachments;
    // Empty when duplicates were not asked for.
    std::vector<DuplicateGroup> duplicateGroups;
    std::vector<ModelCandidate> duplicates;
    // From the start of the duplicate search to the end of its candidates.
    double duplicateSeconds = 0;
    std::vector<ModelCandidate> launchJobs;
    std::vector<ModelCandidate> snapshots;
    std::vector<ModelCandidate> systemData;
    std::vector<ModelCandidate> volumeTrash;
};

// Gathers every kind of cleanup candidate a model is asked about, the same way for every
// command: the indexed items, attachment age groups, duplicate copies, background jobs,
// local snapshots, System Data items and the trash folders of other volumes. The basis must outlive
// the gathering.
class CandidateGathering {
public:
    explicit CandidateGathering(const CandidateBasis& basis) : basis_(basis) {}

    // The indexed items alone, the first source of `gather`. Throws the index's errors.
    std::vector<ModelCandidate> modelCandidates() const;

    // Each source in turn, each given the time it starts. `afterDuplicates`, when set, is
    // called once the duplicate candidates are made (also when they were not asked for).
    // Throws the index's errors (the indexed items and the duplicate search); every other
    // source answers what it can.
    CandidateGroups
    gather(bool duplicates,
           const std::function<void(const CandidateGroups&)>& afterDuplicates = {}) const;

    // The groups as one list (indexed items, attachments, duplicates, background jobs,
    // snapshots, System Data), with each maker's footprint added to its candidates.
    std::vector<ModelCandidate> joined(CandidateGroups groups) const;

private:
    const CandidateBasis& basis_;
};

} // namespace orvane::cli
