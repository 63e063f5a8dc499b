// What vouching for the installed applications costs on this machine: the inventory of the
// running user with and without it, and the origins of a few packages read from APT's own
// lists (through apt-helper where APT keeps them compressed).
#include "OrvaneStorage/Inventory/AppInventory.hpp"
#include "OrvaneStorage/Inventory/PackageOrigins.hpp"
#include "Platform/HomeFolder.hpp"

#include <benchmark/benchmark.h>

namespace {

void installedApps(benchmark::State& state) {
    orvane::AppInventory::Options options;
    options.examineSignatures = state.range(0) != 0;
    const orvane::AppInventory inventory(orvane::platform::homeFolder(), options);
    std::size_t apps = 0;
    for (auto _ : state) {
        apps = inventory.installedApps().size();
        benchmark::DoNotOptimize(apps);
    }
    state.counters["apps"] = static_cast<double>(apps);
}
BENCHMARK(installedApps)->Arg(0)->Arg(1)->ArgName("signatures")->Unit(benchmark::kMillisecond);

void packageOrigins(benchmark::State& state) {
    const std::set<std::string> packages{"apt", "bash", "coreutils", "dpkg", "libc6", "vim"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(orvane::PackageOrigins::read("", packages).of("apt"));
    }
}
BENCHMARK(packageOrigins)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
