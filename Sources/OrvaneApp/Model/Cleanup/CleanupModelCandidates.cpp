// The model pass of the Clean up list: gathering the candidates a model judges, and the
// candidates of the privacy-protected folders.

#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Cleanup/IndexedCandidates.hpp"
#include "OrvaneApp/Model/Cleanup/ProtectedFolderCandidate.hpp"
#include "OrvaneApp/Model/Index/DuplicateBox.hpp"
#include "OrvaneApp/Model/Shell/RunThenApply.hpp"
#include "OrvaneCore/Records/AppSettings.hpp"
#include "OrvaneStorage/Duplicates/DuplicateFinder.hpp"
#include "OrvaneStorage/Evidence/ExtraCandidateSources.hpp"
#include "OrvaneStorage/Evidence/VendorAnnotation.hpp"
#include "OrvaneStorage/Guard/CleanupGuard.hpp"
#include "OrvaneStorage/Service/StorageService.hpp"
#include "Platform/PlaceMap.hpp"

#include <algorithm>
#include <array>
#include <exception>
#include <iterator>
#include <set>
#include <string_view>
#include <utility>

namespace orvane {

namespace {

constexpr std::int64_t oneMiB = 1'048'576;

// Takes `more` by value and moves its elements out, so callers hand over a temporary or move their
// list in.
void append(std::vector<ModelCandidate>& list, std::vector<ModelCandidate> more) {
    list.insert(list.end(), std::make_move_iterator(more.begin()),
                std::make_move_iterator(more.end()));
}

std::set<std::string> proposalIDs(const std::vector<ModelCandidate>& candidates) {
    std::set<std::string> ids;
    for (const ModelCandidate& candidate : candidates) {
        ids.insert(candidate.proposal.id);
    }
    return ids;
}

// All that the background gathering reads, collected before the work is handed to the pool. The
// shared pointers keep the service and the graph alive while it runs. `graph` must not be null,
// which `refreshProposals` ensures by building only once a graph is there.
struct GatheringInput {
    std::shared_ptr<StorageService> service;
    std::shared_ptr<const OwnershipGraph> graph;
    std::string home;
    std::vector<std::string> unprobed;
    std::vector<SystemData::Item> systemItems;
    Date now;
};

std::vector<ModelCandidate> gatherModelCandidates(const GatheringInput& input) {
    const CleanupPlanner& planner = input.service->planner();
    // Without the index's candidates the other sources still count.
    std::vector<ModelCandidate> list =
        indexedCandidates(*input.service, *input.graph, input.home, input.unprobed, input.now);
    const ExtraCandidateSources sources(planner);
    // The paths the index already delivered, passed to the System Data source so that it knows
    // them. They are collected before any other source is appended.
    std::set<std::string> gathered;
    for (const ModelCandidate& candidate : list) {
        gathered.insert(candidate.proposal.path);
    }
    std::vector<ModelCandidate> systemData =
        sources.systemDataCandidates(input.systemItems, gathered, input.now);
    // Runs on the System Data candidates alone, before they join the list; the index's candidates
    // do not go through this step.
    ExtraCandidateSources::leaveOutInstalledSoftware(systemData, input.graph.get());
    append(list, std::move(systemData));
    append(list, sources.launchdCandidates(input.graph.get(), input.now));
    append(list, sources.snapshotCandidates(input.service->snapshotReport().snapshots, input.now));
    append(list, sources.volumeTrashCandidates(input.now));
    // The same two tests as `neverListed` applies to the rule-based list, here over all the
    // sources at once. Filtering before the annotation spares work on candidates that would be
    // dropped, and a change to one place should be matched in the other.
    std::erase_if(list, [](const ModelCandidate& candidate) {
        return CleanupGuard::neverRemovable(candidate.guardReason) ||
               candidate.proposal.classification.risk == RiskLevel::protected_;
    });
    VendorAnnotation::annotate(list, input.graph.get(), input.home);
    return list;
}

// The duplicate search leaves out what applications keep for themselves (the places here of
// the home's library folders) and what the rules call protected. Only mapped places count: a
// folder the user named "Library" here is the user's own and is searched.
//
// The home's library folders by their macOS places below the home, as the duplicate search's
// table names them; only the place map says where they are here.
constexpr std::array<std::string_view, 6> applicationLibraryFolders = {
    "Library/Application Support", "Library/Caches", "Library/Preferences", "Library/Logs",
    "Library/Containers",          "Library"};

// The returned test holds `rules` by reference, so the engine must outlive it. The prefixes are
// worked out once here and owned by the test, since the place map need not be asked again for each
// path.
DuplicateFinder::PathTest duplicateExclusion(const std::string& home, const RuleEngine& rules) {
    const platform::PlaceMap places = platform::PlaceMap::forHome(home);
    std::vector<std::string> library;
    for (const std::string_view libraryFolder : applicationLibraryFolders) {
        // One macOS folder may stand for several places here or for none, hence the inner loop.
        for (std::string& place : places.linuxPlaces(home + "/" + std::string(libraryFolder))) {
            // The closing slash limits the match to whole folder names: a place "/home/u/.config"
            // excludes "/home/u/.config/a" but not "/home/u/.config-old/a".
            library.push_back(std::move(place) + "/");
        }
    }
    return [&rules, library = std::move(library)](const std::string& path) {
        // The prefix comparison comes first, so the rules classify only paths outside the library
        // places.
        return std::any_of(library.begin(), library.end(),
                           [&path](const std::string& place) { return path.starts_with(place); }) ||
               rules.classify(path, false).risk == RiskLevel::protected_;
    };
}

std::vector<ModelCandidate>
gatherProtectedFolderCandidates(const std::shared_ptr<StorageService>& service,
                                const std::shared_ptr<DuplicateBox>& box, const std::string& home,
                                Date now) {
    const CleanupPlanner& planner = service->planner();
    const ExtraCandidateSources sources(planner);
    std::vector<ModelCandidate> list = sources.attachmentCandidates(std::nullopt, now);
    // No value means that no search has been stored yet, while an empty vector means a search that
    // ended without groups. Only the first leads to a new search.
    std::optional<std::vector<DuplicateGroup>> groups = box->groups();
    if (!groups) {
        // Searched at most once per scan: a failed search also counts as done.
        try {
            groups = DuplicateFinder::find(planner.index(), home, 5 * oneMiB,
                                           duplicateExclusion(home, planner.rules()));
        } catch (const std::exception&) {
            // Puts an empty vector in place, which both marks the search as done in the box and
            // keeps the `*groups` below valid.
            groups.emplace();
        }
        box->store(groups);
    }
    const bool snapshotsPresent = !service->snapshotReport().snapshots.empty();
    append(list, sources.duplicateCandidates(*groups, snapshotsPresent, now));
    return list;
}

} // namespace

// Unlike the rule-based build, this one leaves the previous model candidates alone, because
// `modelCandidatesGathered` takes the protected folders' ones over from them.
void CleanupModel::buildWithModel(const std::string& modelVersion,
                                  std::shared_ptr<ModelVerdictStore> store) {
    setDecidingModel(modelVersion);
    setModelNotice(fallbackReason(AITask::decisions));
    GatheringInput input{
        service_,    apps_.graph(), home_, privacyProtectedPaths(), surroundings_.systemItems(),
        clock_.now()};
    runThenApply(
        this, [input = std::move(input)] { return gatherModelCandidates(input); },
        [this, modelVersion, store](std::vector<ModelCandidate> gathered) {
            modelCandidatesGathered(std::move(gathered), modelVersion, store);
        },
        [this, modelVersion, store](const std::string& message) {
            warnOfFailedWork(message);
            // A failure follows the normal path with nothing gathered, so the loading flag is
            // still lowered and a queued refresh still runs. Of the previous candidates only the
            // protected folders' ones remain.
            modelCandidatesGathered({}, modelVersion, store);
        },
        pool_);
}

void CleanupModel::modelCandidatesGathered(std::vector<ModelCandidate> gathered,
                                           const std::string& modelVersion,
                                           const std::shared_ptr<ModelVerdictStore>& store) {
    // Taken before the loop below adds kept candidates to `gathered`, so it holds just the fresh
    // ids.
    const std::set<std::string> ids = proposalIDs(gathered);
    mutateModelCandidates([&gathered, &ids](std::vector<ModelCandidate>& candidates) {
        // The protected folders are gathered separately and later, so their previous candidates
        // are carried over to stay listed meanwhile. With A and a protected P before and B
        // gathered, the result is B and P; if P was gathered too, only the fresh P is kept.
        for (ModelCandidate& kept : candidates) {
            if (isProtectedFolderCandidate(kept) && !ids.contains(kept.proposal.id)) {
                gathered.push_back(std::move(kept));
            }
        }
        candidates = std::move(gathered);
    });
    // Publishing comes first, so verdicts already stored show without waiting for the protected
    // folders or for new judgements. The queued refresh comes last, after the loading flag is
    // down; otherwise it would be queued again.
    publishModelDecisions();
    loadProtectedFolderCandidates(modelVersion, store);
    setProposalsLoading(false);
    judgePending(modelVersion, store);
    if (proposalsRefreshQueued_) {
        setProposalsRefreshQueued(false);
        refreshProposals(false);
    }
}

void CleanupModel::loadProtectedFolderCandidates(const std::string& modelVersion,
                                                 std::shared_ptr<ModelVerdictStore> store) {
    // One load at a time; a call during a running load is dropped, not queued.
    if (!service_ || protectedFoldersLoading_) {
        return;
    }
    // The reverse of the condition in `privacyProtectedPaths`: these folders are read here only
    // when that function excludes nothing.
    if (!surroundings_.fullDiskAccessGranted() && !surroundings_.settings().askPerFolder) {
        return;
    }
    setProtectedFoldersLoading(true);
    runThenApply(
        this,
        [service = service_, box = surroundings_.duplicateBox(), home = home_, now = clock_.now()] {
            return gatherProtectedFolderCandidates(service, box, home, now);
        },
        [this, modelVersion, store](std::vector<ModelCandidate> gathered) {
            const std::set<std::string> ids = proposalIDs(gathered);
            mutateModelCandidates([&gathered, &ids](std::vector<ModelCandidate>& candidates) {
                // Replaces the protected folders' candidates as a whole, so ones no longer found
                // disappear, and also removes any other entry whose id was gathered again. From B,
                // P1 and P2, with P1 and P3 gathered, the list becomes B, P1 and P3.
                std::erase_if(candidates, [&ids](const ModelCandidate& candidate) {
                    return isProtectedFolderCandidate(candidate) ||
                           ids.contains(candidate.proposal.id);
                });
                append(candidates, std::move(gathered));
            });
            setProtectedFoldersLoading(false);
            // The list was already published without these candidates, so it is published again,
            // and judging is asked for once more because the new ones may have no verdict yet.
            publishModelDecisions();
            judgePending(modelVersion, store);
        },
        [this](const std::string& message) {
            warnOfFailedWork(message);
            // Also lowered on failure, since a flag left up would turn away every later load. The
            // earlier candidates stay untouched.
            setProtectedFoldersLoading(false);
        },
        pool_);
}

} // namespace orvane
