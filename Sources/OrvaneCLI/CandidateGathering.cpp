/*
 * Builds the inputs that the candidate sources share, runs those sources one after another, and
 * can flatten the result into one list. Indexed items come first, then attachments and duplicates;
 * System Data comes after them because the paths already gathered are held against it. A basis is
 * made once and then read by the sources, which share its planner, removal checks and software
 * graph. Gathering needs a basis made with an index, since the planner is dereferenced from the
 * start.
 */
#include "OrvaneCLI/CandidateGathering.hpp"

#include "OrvaneCore/Application/AppPaths.hpp"
#include "OrvaneStorage/Duplicates/DuplicateFinder.hpp"
#include "OrvaneStorage/Evidence/ApplicationLastUsed.hpp"
#include "OrvaneStorage/Evidence/ExtraCandidateSources.hpp"
#include "OrvaneStorage/Evidence/InstalledCommands.hpp"
#include "OrvaneStorage/Evidence/ModelCandidateList.hpp"
#include "OrvaneStorage/Evidence/VendorAnnotation.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "OrvaneStorage/Volumes/VolumeExaminer.hpp"
#include "Platform/PlaceMap.hpp"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <set>

namespace orvane::cli {

namespace {

constexpr std::int64_t oneMiB = 1'048'576;

// Moves the elements instead of copying them. `more` is taken by value, so a caller gives up its
// list by passing it with std::move.
void append(std::vector<ModelCandidate>& list, std::vector<ModelCandidate> more) {
    list.insert(list.end(), std::make_move_iterator(more.begin()),
                std::make_move_iterator(more.end()));
}

} // namespace

// Fills the basis in the order its parts depend on each other. The arguments are moved in first,
// so later steps must read `basis.home` and `basis.systemRoot`; the activity needs the software,
// and the planner needs the index, rules and activity.
CandidateBasis CandidateBasis::make(std::string home, std::shared_ptr<StorageIndex> index,
                                    std::vector<RulePack> extraPacks, SystemRoot systemRoot) {
    CandidateBasis basis;
    basis.home = std::move(home);
    basis.systemRoot = std::move(systemRoot);
    basis.index = std::move(index);
    basis.rules =
        std::make_shared<const RuleEngine>(basis.home, std::nullopt, std::move(extraPacks));
    basis.software = std::make_shared<const InstalledSoftware>(basis.home, basis.systemRoot);
    basis.activity = InstalledSoftware::activityOnDemand(basis.software);
    // Without an index (the quarantine's commands open none) there is nothing to plan over.
    if (basis.index) {
        basis.planner =
            std::make_shared<const CleanupPlanner>(basis.index, basis.rules, basis.activity);
    }
    basis.removals = std::make_shared<SystemData::RemovalChecker>(basis.systemRoot.path());
    basis.policy = std::make_shared<const SafetyPolicy>(basis.home, std::nullopt,
                                                        AppPaths::defaultPaths().root.string());
    return basis;
}

std::vector<ModelCandidate> CandidateGathering::modelCandidates() const {
    // Holds the graph for the whole call, because the request carries a bare pointer to it.
    const auto shared = basis_.graph();
    const OwnershipGraph& graph = *shared;
    // Sizes are in bytes, so the large-file mark is 200 x 1,048,576 = 209,715,200.
    return ModelCandidateList(*basis_.planner)
        .modelCandidates(ModelCandidateRequest{
            .graph = &graph,
            .commands = installedCommands(basis_.home),
            .appLastUsed = applicationLastUsed(graph.apps),
            .minSize = oneMiB,
            .largeFileSize = 200 * oneMiB,
            .staleDays = 180,
            .snapshotsPresent = false,
            .now = Date::now(),
            .limit = 5000,
            .probeContent = true,
            .skipProbing = {},
            .ownerUID = {},
            .removals = basis_.removals.get(),
            .policy = basis_.policy.get(),
        });
}

CandidateGroups CandidateGathering::gather(
    bool duplicates, const std::function<void(const CandidateGroups&)>& afterDuplicates) const {
    const std::string& home = basis_.home;
    CandidateGroups groups;
    groups.model = modelCandidates();
    const ExtraCandidateSources sources(*basis_.planner, basis_.removals.get());
    groups.attachments = sources.attachmentCandidates(std::nullopt, Date::now());

    const auto duplicatesStarted = std::chrono::steady_clock::now();
    if (duplicates) {
        // Applications' own folders (the library folder's places here) hold copies their
        // applications need; duplicates there are never proposed.
        std::vector<std::string> library = platform::PlaceMap::forHome(home).folders(
            {home + "/Library/Application Support", home + "/Library/Caches",
             home + "/Library/Preferences", home + "/Library/Logs", home + "/Library/Containers"});
        // The closing slash ends the prefix at the folder's name: "/Library/Logs/" matches
        // "/Library/Logs/a.txt" but not "/Library/Logs-old/a.txt".
        for (auto& place : library) {
            place += "/";
        }
        const RuleEngine& rules = *basis_.rules;
        groups.duplicateGroups = DuplicateFinder::find(
            *basis_.index, home, 5 * oneMiB, [&rules, &library](const std::string& path) {
                // True leaves the path out of the search. The prefix tests run first, so the rules
                // are asked only about a path that no library place holds.
                return std::any_of(
                           library.begin(), library.end(),
                           [&path](const std::string& place) { return path.starts_with(place); }) ||
                       rules.classify(path, false).risk == RiskLevel::protected_;
            });
        groups.duplicates = sources.duplicateCandidates(groups.duplicateGroups, false, Date::now());
    }
    // Also taken when the search was skipped, and then close to zero.
    groups.duplicateSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - duplicatesStarted).count();
    // Here the indexed items, attachments and duplicates are filled in; launch jobs, snapshots,
    // System Data and volume trash are still empty.
    if (afterDuplicates) {
        afterDuplicates(groups);
    }

    // The temporary graph pointer lives until the end of the statement, so the bare pointer stays
    // valid during the call.
    groups.launchJobs = sources.launchdCandidates(basis_.graph().get(), Date::now(),
                                                  basis_.systemRoot.launchJobFolders(home));
    auto snapshotNames = VolumeExaminer::localSnapshots("/").snapshots;
    groups.snapshots = sources.snapshotCandidates(snapshotNames, Date::now());

    // A System Data item already proposed under another source is not proposed twice.
    std::set<std::string> gathered;
    // Volume trash is missing here because it is gathered later and is not compared by path.
    for (const auto* group : {&groups.model, &groups.attachments, &groups.duplicates,
                              &groups.launchJobs, &groups.snapshots}) {
        for (const auto& candidate : *group) {
            gathered.insert(candidate.proposal.path);
        }
    }
    // One instant serves both the scan and the candidates made from it.
    const Date systemDataStarted = Date::now();
    groups.systemData = sources.systemDataCandidates(
        SystemData::scan(basis_.systemRoot.path(), oneMiB, systemDataStarted, 3'000'000), gathered,
        systemDataStarted);
    ExtraCandidateSources::leaveOutInstalledSoftware(groups.systemData, basis_.graph().get());
    groups.volumeTrash = sources.volumeTrashCandidates(Date::now());
    return groups;
}

// Takes the groups by value and moves each list out, so a caller that still needs its groups
// passes a copy. Volume trash goes last. The annotation must follow the last append, or the
// candidates added after it would go without.
std::vector<ModelCandidate> CandidateGathering::joined(CandidateGroups groups) const {
    std::vector<ModelCandidate> list = std::move(groups.model);
    append(list, std::move(groups.attachments));
    append(list, std::move(groups.duplicates));
    append(list, std::move(groups.launchJobs));
    append(list, std::move(groups.snapshots));
    append(list, std::move(groups.systemData));
    append(list, std::move(groups.volumeTrash));
    VendorAnnotation::annotate(list, basis_.graph().get(), basis_.home);
    return list;
}

} // namespace orvane::cli
