#include "OrvaneCLI/AgentContext.hpp"

#include "OrvaneAI/Models/PinnedModel.hpp"
#include "OrvaneStorage/Duplicates/DuplicateFinder.hpp"
#include "OrvaneStorage/Evidence/ApplicationLastUsed.hpp"
#include "OrvaneStorage/Evidence/EvidenceRevision.hpp"
#include "OrvaneStorage/Evidence/ExtraCandidateSources.hpp"
#include "OrvaneStorage/Evidence/InstalledCommands.hpp"
#include "OrvaneStorage/Evidence/ModelCandidateList.hpp"
#include "OrvaneStorage/Evidence/VendorAnnotation.hpp"
#include "OrvaneStorage/Inventory/AppInventory.hpp"
#include "OrvaneStorage/Inventory/SystemProcessActivity.hpp"
#include "OrvaneStorage/Safety/EmergencyStop.hpp"
#include "OrvaneStorage/Safety/SafetyPolicy.hpp"
#include "OrvaneStorage/Safety/SafetyValidator.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "OrvaneStorage/Volumes/VolumeInspector.hpp"
#include "Platform/PlaceMap.hpp"

#include <algorithm>
#include <set>

namespace orvane::cli {

namespace {

constexpr std::int64_t oneMiB = 1'048'576;

} // namespace

AgentContext AgentContext::make() {
    // Evidence of the form the shipped model was trained on; without one the newest form.
    if (const auto pinned = PinnedModel::bundled()) {
        EvidenceRevision::set(EvidenceRevision::forModelVersion(pinned->version));
    }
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

std::vector<ModelCandidate> AgentContext::candidates(bool duplicates) const {
    const Date now = Date::now();
    std::vector<ModelCandidate> list =
        ModelCandidateList(*planner).modelCandidates(ModelCandidateRequest{
            .graph = graph.get(),
            .commands = installedCommands(home),
            .appLastUsed = applicationLastUsed(graph->apps),
            .minSize = oneMiB,
            .largeFileSize = 200 * oneMiB,
            .staleDays = 180,
            .snapshotsPresent = false,
            .now = now,
            .limit = 5000,
            .probeContent = true,
            .skipProbing = {},
            .ownerUID = {},
        });
    const auto append = [&list](std::vector<ModelCandidate> more) {
        list.insert(list.end(), std::make_move_iterator(more.begin()),
                    std::make_move_iterator(more.end()));
    };
    const ExtraCandidateSources sources(*planner);
    append(sources.attachmentCandidates(std::nullopt, now));
    if (duplicates) {
        // Applications' own folders (the library folder's places here) hold copies their
        // applications need; duplicates there are never proposed.
        std::vector<std::string> library = platform::PlaceMap::forHome(home).folders(
            {home + "/Library/Application Support", home + "/Library/Caches",
             home + "/Library/Preferences", home + "/Library/Logs", home + "/Library/Containers"});
        for (auto& place : library) {
            place += "/";
        }
        const auto groups = DuplicateFinder::find(
            *index, home, 5 * oneMiB, [this, &library](const std::string& path) {
                return std::any_of(
                           library.begin(), library.end(),
                           [&path](const std::string& place) { return path.starts_with(place); }) ||
                       rules->classify(path, false).risk == RiskLevel::protected_;
            });
        append(sources.duplicateCandidates(groups, false, now));
    }
    append(sources.launchdCandidates(graph.get(), now));
    append(sources.snapshotCandidates(VolumeInspector::localSnapshots("/").snapshots, now));

    std::set<std::string> gathered;
    for (const auto& candidate : list) {
        gathered.insert(candidate.proposal.path);
    }
    append(
        sources.systemDataCandidates(SystemData::scan("", oneMiB, now, 3'000'000), gathered, now));
    VendorAnnotation::annotate(list, graph.get(), home);
    return list;
}

} // namespace orvane::cli
