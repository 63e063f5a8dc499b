// The squarified layout of a folder with many entries: sizes spread over several orders of
// magnitude, sorted largest first as the treemap view hands them over. Budget: 10,000 tiles in
// under 10 ms.
#include "OrvaneApp/Design/Math/TreemapLayout.hpp"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <random>
#include <vector>

namespace {

std::vector<double> folderSizes(std::size_t count) {
    std::mt19937_64 generator(42);
    std::lognormal_distribution<double> size(12, 3);
    std::vector<double> weights(count);
    for (double& weight : weights) {
        weight = size(generator);
    }
    std::sort(weights.begin(), weights.end(), std::greater<>());
    return weights;
}

void BM_TreemapLayout(benchmark::State& state) {
    const auto weights = folderSizes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        auto rects = orvane::design::TreemapLayout::layout(weights, QRectF(0, 0, 1200, 800));
        benchmark::DoNotOptimize(rects.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TreemapLayout)->Arg(400)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
