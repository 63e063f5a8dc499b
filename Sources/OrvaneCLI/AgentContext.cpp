#include "OrvaneCLI/AgentContext.hpp"

#include "OrvaneStorage/Guard/CleanupGuard.hpp"
#include "OrvaneStorage/Inventory/AppInventory.hpp"
#include "OrvaneStorage/Inventory/SystemProcessActivity.hpp"
#include "OrvaneStorage/Safety/EmergencyStop.hpp"
#include "OrvaneStorage/Safety/SafetyPolicy.hpp"
#include "OrvaneStorage/Safety/SafetyValidator.hpp"
#include "Platform/PlaceMap.hpp"

#include <algorithm>
#include <cmath>

namespace orvane::cli {

namespace {

constexpr std::int64_t minimumCandidateSize = 1'048'576;
constexpr std::int64_t candidateLimit = 5000;

std::string evidenceKind(ItemKind kind) {
    switch (kind) {
    case ItemKind::directory:
        return "dir";
    case ItemKind::package:
        return "bundle";
    default:
        return "file";
    }
}

// The facts a model is shown of one proposal, as far as the proposal itself tells them.
ItemEvidence evidenceOf(const CleanupProposal& proposal, Date now) {
    const double days = std::floor(now.secondsSince(proposal.lastModified) / 86'400.0);
    return ItemEvidence{
        .path = proposal.displayPath,
        .kind = evidenceKind(proposal.kind),
        .sizeBytes = proposal.size.allocated,
        .fileCount = proposal.fileCount,
        .modifiedDays = static_cast<int>(std::clamp(days, 0.0, 1'000'000.0)),
        .ownerApp = proposal.ownerBundleID,
        .ownerName = proposal.ownerName,
        .ownerInstalled = proposal.ownerInstalled,
        .inUse = proposal.inUse(),
        .rule = CleanupGuard::specificRule(proposal.classification),
        .signals = {},
        .children = {},
        .content = std::nullopt,
        .sample = std::nullopt,
    };
}

} // namespace

AgentContext AgentContext::make() {
    AgentContext context;
    context.home = platform::PlaceMap::forRunningUser().home();
    context.paths = AppPaths::defaultPaths();
    context.paths.ensure();

    context.db = Database::open(context.paths.database());
    context.audit = std::make_shared<AuditLog>(context.db);
    context.index = std::make_shared<StorageIndex>(Database::open(context.paths.storageIndex()));

    auto [packs, report] =
        RuleEngine::loadSignedPacks(context.paths.rulePacks(), std::nullopt, /*minimumVersion=*/1);
    context.rules =
        std::make_shared<const RuleEngine>(context.home, std::nullopt, std::move(packs));

    const AppInventory inventory(context.home);
    context.graph =
        std::make_shared<const OwnershipGraph>(inventory.buildGraph(inventory.installedApps()));

    auto activity = std::make_shared<const SystemProcessActivity>();
    SafetyPolicy policy(context.home, std::nullopt, context.paths.root.string());
    auto graph = context.graph;
    SafetyValidator::Services services;
    services.ownership = [graph] { return graph; };
    auto validator = std::make_shared<const SafetyValidator>(context.rules, std::move(policy),
                                                             activity, std::move(services));

    context.planner =
        std::make_shared<const CleanupPlanner>(context.index, context.rules, activity);
    context.verdicts = std::make_shared<ModelVerdictStore>(context.db);
    context.executor =
        std::make_shared<CleanupExecutor>(context.paths, context.db, std::move(validator),
                                          context.audit, std::make_shared<EmergencyStop>());
    return context;
}

std::vector<ModelCandidate> AgentContext::candidates(bool /*duplicates*/) const {
    const Date now = Date::now();
    std::vector<ModelCandidate> list;
    for (auto& proposal : planner->proposals(graph.get(), minimumCandidateSize,
                                             /*includeManualReview=*/true,
                                             /*snapshotsPresent=*/false, candidateLimit, {})) {
        ItemEvidence evidence = evidenceOf(proposal, now);
        std::optional<std::string> guard = proposal.guardReason;
        list.push_back(ModelCandidate{.proposal = std::move(proposal),
                                      .evidence = std::move(evidence),
                                      .guardReason = guard});
    }
    return list;
}

} // namespace orvane::cli
