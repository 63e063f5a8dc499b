/*
 * Assembles the services the agent commands share, from folders and databases up to the executor
 * that carries out cleanups. The three make functions differ only in the scope they give to build,
 * which decides whether the index is opened and how far the assembly goes. Audit log, verdict
 * store and executor share one main database. settleQuarantine and candidates rely on parts that a
 * context made for a scan does not have.
 */
#include "OrvaneCLI/AgentContext.hpp"

#include "OrvaneAI/Models/PinnedModel.hpp"
#include "OrvaneCLI/AbandonedWorkText.hpp"
#include "OrvaneCLI/CandidateGathering.hpp"
#include "OrvaneCLI/DatabaseTrouble.hpp"
#include "OrvaneCLI/Output.hpp"
#include "OrvaneCLI/RecoveryText.hpp"
#include "OrvaneCore/Application/QuarantineFolders.hpp"
#include "OrvaneCore/Application/SpaceReserve.hpp"
#include "OrvaneCore/Error.hpp"
#include "OrvaneStorage/Archive/ArchiveWorkRegister.hpp"
#include "OrvaneStorage/Evidence/EvidenceRevision.hpp"
#include "OrvaneStorage/Index/IndexFileRepair.hpp"
#include "OrvaneStorage/Safety/EmergencyStop.hpp"
#include "OrvaneStorage/Safety/SafetyPolicy.hpp"
#include "OrvaneStorage/Safety/SafetyValidator.hpp"
#include "Platform/PlaceMap.hpp"

namespace orvane::cli {

namespace {

constexpr const char* diskFullSentence =
    "The disk that holds Kestrin's data is full, so Kestrin cannot open its database. Nothing "
    "was changed and no space was freed; delete some files elsewhere and try again.";

} // namespace

AgentContext AgentContext::make() {
    return build(Scope::everything);
}

// Stops after the databases, the space reserve and the audit log; rules, planner, validator and
// executor stay unset.
AgentContext AgentContext::makeForScan() {
    return build(Scope::forScan);
}

// Leaves index unset but builds everything else, including the executor.
AgentContext AgentContext::makeWithoutIndex() {
    return build(Scope::withoutIndex);
}

// The order matters: folders must exist before the databases open, the audit log needs the main
// database, and the validator needs the rules, policy and software taken from the basis.
AgentContext AgentContext::build(Scope scope) {
    const bool withIndex = scope != Scope::withoutIndex;
    AgentContext context;
    context.home = platform::PlaceMap::forRunningUser().home();
    context.systemRoot = SystemRoot::fromEnvironment();
    context.paths = AppPaths::defaultPaths();
    // The quarantine and the product's removal need no folder of the other parts, so an
    // entry in their place cannot lock the user out of them.
    if (withIndex) {
        context.paths.ensure();
    } else {
        ensureQuarantineFolders(context.paths);
    }

    // Kept outside the lambda because opening may be tried twice; the user is told only once
    // opening has succeeded.
    bool indexRebuilt = false;
    // Safe to run again from the start: a second run assigns db and index anew.
    const auto openDatabases = [&] {
        context.db = openMainDatabase(context.paths.database());
        if (withIndex) {
            auto repaired = openRepairingDamage(context.paths.storageIndex());
            context.index = std::move(repaired.index);
            indexRebuilt = repaired.rebuilt;
        }
    };
    try {
        openDatabases();
    } catch (const std::exception&) {
        // A full volume leaves no room for the journal files that opening makes; the reserve
        // kept for this day gives it back, so that the quarantine can still be emptied.
        if (!SpaceReserve::volumeIsFull(context.paths.root)) {
            throw;
        }
        // With no reserve to give back, a second try would meet the same full disk, so the plain
        // sentence replaces the database's own error.
        if (!SpaceReserve::release(context.paths.root)) {
            throw Error(diskFullSentence);
        }
        try {
            openDatabases();
        } catch (const std::exception&) {
            throw Error(diskFullSentence);
        }
    }
    if (indexRebuilt) {
        printProgress(std::string(rebuiltIndexSentence));
    }
    // Comes after opening because the retry above may just have used up the reserve. A problem
    // with it is printed and does not stop the command.
    keepSpaceReserve(context.paths.root);
    context.audit = std::make_shared<AuditLog>(context.db);
    if (scope == Scope::forScan) {
        return context;
    }

    // Evidence of the form the shipped model was trained on; without one the newest form.
    if (const auto pinned = PinnedModel::bundled()) {
        EvidenceRevision::set(EvidenceRevision::forModelVersion(pinned->version));
    }
    auto [packs, report] =
        RuleEngine::loadSignedPacks(context.paths.rulePacks(), std::nullopt, /*minimumVersion=*/1);
    CandidateBasis basis =
        CandidateBasis::make(context.home, context.index, std::move(packs), context.systemRoot);
    context.rules = basis.rules;
    context.software = basis.software;
    context.planner = basis.planner;

    // Placed in the basis and in the context as one shared object, so later candidate gathering
    // uses the policy built here.
    basis.policy = std::make_shared<const SafetyPolicy>(context.home, std::nullopt,
                                                        context.paths.root.string());
    context.policy = basis.policy;
    // The validator takes a policy of its own, and the shared one is const and cannot be moved
    // from, so a copy is made.
    SafetyPolicy policy = *basis.policy;
    SafetyValidator::Services services;
    // The lambda holds its own copy of the software pointer, so it stays usable after build
    // returns, and the graph is requested when the validator asks, not now.
    services.ownership = [software = context.software] { return software->graph(); };
    services.systemRefusal = SafetyValidator::systemRefusals(context.systemRoot.path());
    auto validator = std::make_shared<const SafetyValidator>(context.rules, std::move(policy),
                                                             basis.activity, std::move(services));

    context.verdicts = std::make_shared<ModelVerdictStore>(context.db);
    // Must come before the executor is made, because that call moves the local pointer away.
    context.validator = validator;
    context.executor =
        std::make_shared<CleanupExecutor>(context.paths, context.db, std::move(validator),
                                          context.audit, std::make_shared<EmergencyStop>());
    return context;
}

void keepSpaceReserve(const std::filesystem::path& dataFolder) {
    if (const std::optional<std::string> problem = SpaceReserve::keep(dataFolder)) {
        printProgress("kestrin: " + *problem);
    }
}

// Needs a context with an executor, so not one from makeForScan. Interrupted quarantine work is
// recovered and reported first; then leftovers of archive runs are swept.
void AgentContext::settleQuarantine() const {
    for (const std::string& line : recoveryLines(executor->recoverInterrupted())) {
        printProgress(line);
    }
    printAbandonedWork(ZrkArchive::ArchiveWorkRegister(paths.root).sweep());
}

// Rebuilds a basis from the parts the context kept. The activity source given to the validator was
// not kept, so it is null here, and the removal checker is made afresh for each call.
std::vector<ModelCandidate> AgentContext::candidates(bool duplicates) const {
    const CandidateBasis basis{.home = home,
                               .index = index,
                               .rules = rules,
                               .software = software,
                               .activity = nullptr,
                               .planner = planner,
                               .removals =
                                   std::make_shared<SystemData::RemovalChecker>(systemRoot.path()),
                               .policy = policy,
                               .systemRoot = systemRoot};
    const CandidateGathering gathering(basis);
    return gathering.joined(gathering.gather(duplicates));
}

} // namespace orvane::cli
