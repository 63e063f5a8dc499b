#pragma once

#include "OrvaneCLI/InstalledSoftware.hpp"
#include "OrvaneCLI/SystemRoot.hpp"
#include "OrvaneCore/Application/AppPaths.hpp"
#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "OrvaneStorage/Inventory/OwnershipGraph.hpp"
#include "OrvaneStorage/Planner/CleanupPlanner.hpp"
#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "OrvaneStorage/Safety/SafetyPolicy.hpp"
#include "OrvaneStorage/Safety/SafetyValidator.hpp"
#include "OrvaneStorage/Verdicts/ModelCandidate.hpp"
#include "OrvaneStorage/Verdicts/ModelVerdictStore.hpp"

#include <memory>
#include <string>
#include <vector>

namespace orvane::cli {

// What the agent commands share for one run: the data folder, the main database with its
// audit log and verdicts, the storage index, the rules, the planner, the ownership graph and
// the journalled quarantine mover. Made once per command; nothing of it outlives the process.
// The installed applications are read only when a command asks about them or their data.
struct AgentContext {
    AppPaths paths;
    std::shared_ptr<Database> db;
    std::shared_ptr<AuditLog> audit;
    std::shared_ptr<StorageIndex> index;
    std::shared_ptr<const RuleEngine> rules;
    std::shared_ptr<const CleanupPlanner> planner;
    // The installed applications and their graph, made when a command first asks.
    std::shared_ptr<const InstalledSoftware> software;
    // The home folder's safety policy; what it always refuses is never a candidate.
    std::shared_ptr<const SafetyPolicy> policy;
    std::shared_ptr<ModelVerdictStore> verdicts;
    std::shared_ptr<CleanupExecutor> executor;
    // The executor's own last check of each item.
    std::shared_ptr<const SafetyValidator> validator;
    // The running user's home folder.
    std::string home;
    // Where the system's own folders are (see SystemRoot).
    SystemRoot systemRoot;

    // Creates the data folder, opens both databases and builds everything above. Throws
    // what opening the main database, the index, the verdict store or the executor throws;
    // unreadable rule packs and an incomplete inventory do not fail it. A damaged index is
    // moved aside and a new one made, which standard error says.
    static AgentContext make();
    // The data folder, both databases, the audit log and the index, as make opens them, and
    // nothing a walk does not read: the rules (their signed packs checked), the installed
    // software, the planner, the safety checks, the verdicts and the quarantine mover stay
    // null. A scan's answer waits for nothing else.
    static AgentContext makeForScan();
    // The same without the index (null, and no planner): the quarantine and the product's
    // removal live in the main database alone, so the index can neither stop nor slow them.
    // Of the data folder's folders only the quarantine is made.
    static AgentContext makeWithoutIndex();

    // Settles what an interrupted quarantine operation left (of this tool or the
    // application), under the quarantine's lock, and says on standard error what that did.
    // Every command that reads or changes the quarantine calls it first, since the tool may
    // be all a user runs. Then removes what killed archive runs left in the folders they
    // noted. Never fails.
    void settleQuarantine() const;

    // The cleanup candidates for a model decision, in the order of their sources;
    // duplicate files are searched only when `duplicates`. Throws the index's errors.
    std::vector<ModelCandidate> candidates(bool duplicates) const;

private:
    enum class Scope { everything, forScan, withoutIndex };
    static AgentContext build(Scope scope);
};

// Remakes the data folder's space reserve where it is missing; what stands at its name in
// place of a file is told on standard error and left alone.
void keepSpaceReserve(const std::filesystem::path& dataFolder);

} // namespace orvane::cli
