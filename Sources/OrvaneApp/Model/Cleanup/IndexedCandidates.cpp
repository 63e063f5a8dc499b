/*
 * Gathers the clean-up candidates from the storage index in a single planner request, joined with
 * the installed commands, the applications' last use and whether snapshots exist. The caller gets
 * either the whole list or an empty one, never an error.
 */
#include "OrvaneApp/Model/Cleanup/IndexedCandidates.hpp"

#include "OrvaneStorage/Evidence/ApplicationLastUsed.hpp"
#include "OrvaneStorage/Evidence/InstalledCommands.hpp"
#include "OrvaneStorage/Evidence/ModelCandidateList.hpp"

#include <exception>

namespace orvane {

namespace {

constexpr std::int64_t oneMiB = 1'048'576;

} // namespace

std::vector<ModelCandidate> indexedCandidates(const StorageService& service,
                                              const OwnershipGraph& graph, const std::string& home,
                                              const std::vector<std::string>& unprobed, Date now) {
    // The request is built inside the try as well, so a standard exception from collecting the
    // commands, last uses or snapshots also ends in an empty list. Callers cannot tell that from
    // an index without candidates.
    try {
        return ModelCandidateList(service.planner())
            .modelCandidates(ModelCandidateRequest{
                .graph = &graph,
                .commands = installedCommands(home),
                .appLastUsed = applicationLastUsed(graph.apps),
                .minSize = oneMiB,
                .largeFileSize = 200 * oneMiB,
                .staleDays = 180,
                .snapshotsPresent = !service.snapshotReport().snapshots.empty(),
                .now = now,
                .limit = 5000,
                .probeContent = true,
                .skipProbing = unprobed,
            });
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace orvane
