// The vendor annotation runs once over the whole candidate list (up to 5000 index candidates
// plus the extra sources) before the model is asked; it must not grow with the square of a
// large vendor's items.
#include "OrvaneStorage/Evidence/VendorAnnotation.hpp"

#include <benchmark/benchmark.h>

namespace {

using namespace orvane;

std::vector<ModelCandidate> candidateList(std::int64_t count) {
    std::vector<ModelCandidate> candidates;
    for (std::int64_t index = 0; index < count; ++index) {
        ModelCandidate candidate;
        // Half belong to one vendor, nested ten deep; the rest spread over many vendors.
        const std::string vendor = index % 2 == 0 ? "acme" : "maker" + std::to_string(index % 97);
        candidate.proposal.path = "/home/bench/.cache/com." + vendor + ".app/level" +
                                  std::to_string(index % 10) + "/item" + std::to_string(index);
        candidate.proposal.size.allocated = 4096 * (index + 1);
        candidate.evidence.kind = "dir";
        candidate.evidence.ownerApp = "com." + vendor + ".app";
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

void annotateCandidateList(benchmark::State& state) {
    const auto original = candidateList(state.range(0));
    OwnershipGraph graph = OwnershipGraph::empty();
    InstalledApp app;
    app.bundleID = "com.acme.app";
    app.name = "Acme";
    graph.apps = {app};
    for (auto _ : state) {
        auto candidates = original;
        VendorAnnotation::annotate(candidates, &graph, "/home/bench");
        benchmark::DoNotOptimize(candidates);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(annotateCandidateList)->Arg(500)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
