// What one process sample costs on a machine with more than a thousand processes, beside
// the processor time of `ps -eo pid,pcpu,rss,comm` and `top -b -n 1` listing the same
// machine. The bench starts the processes itself (sleeping shells' children, one process
// group, ended with the bench). Every figure is processor time (user plus system) per
// sample: this process's own for the sampler, the tool's as a reaped child for the tools.
#include "OrvaneMetrics/ProcessSampler/ProcessSampler.hpp"
#include "OrvaneMetrics/ProcessSampler/ProcessTable.hpp"
#include "Platform/ChildProcess.hpp"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <sys/resource.h>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int extraProcesses = 1000;

double seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double childrenCPUSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double threadCPUSeconds() {
    timespec time{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

// A thousand sleeping processes in one group, gone with this object.
class Crowd {
public:
    Crowd() {
        orvane::platform::LaunchOptions options;
        options.standardOutput = orvane::platform::Redirection::nullDevice();
        options.standardError = orvane::platform::Redirection::nullDevice();
        options.ownProcessGroup = true;
        const std::string script = "i=0; while [ $i -lt " + std::to_string(extraProcesses) +
                                   " ]; do sleep 3600 & i=$((i+1)); done; wait";
        shell_ = std::make_unique<orvane::platform::ChildProcess>(
            "/bin/sh", std::vector<std::string>{"-c", script}, options);
        for (int attempt = 0; attempt < 6000; ++attempt) {
            int started = 0;
            for (const auto& process : orvane::ProcessTable::all()) {
                started += process.parentPID == shell_->pid() ? 1 : 0;
            }
            if (started >= extraProcesses) {
                break;
            }
            std::this_thread::sleep_for(10ms);
        }
        std::fprintf(stderr, "processes on the machine: %zu\n", orvane::ProcessTable::all().size());
    }

private:
    std::unique_ptr<orvane::platform::ChildProcess> shell_;
};

Crowd& crowd() {
    static Crowd instance;
    return instance;
}

void processSampler(benchmark::State& state) {
    crowd();
    orvane::ProcessSampler sampler(false);
    double now = 1000;
    sampler.sample(orvane::Date(now)); // static facts are read on the first sample only
    std::size_t listed = 0;
    for (auto _ : state) {
        now += 5;
        const double before = threadCPUSeconds();
        auto samples = sampler.sample(orvane::Date(now));
        state.SetIterationTime(threadCPUSeconds() - before);
        listed = samples.size();
        benchmark::DoNotOptimize(samples);
    }
    state.counters["processes"] = static_cast<double>(listed);
}
BENCHMARK(processSampler)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void firstSample(benchmark::State& state) {
    crowd();
    for (auto _ : state) {
        orvane::ProcessSampler sampler(false);
        const double before = threadCPUSeconds();
        auto samples = sampler.sample(orvane::Date(1000));
        state.SetIterationTime(threadCPUSeconds() - before);
        benchmark::DoNotOptimize(samples);
    }
}
BENCHMARK(firstSample)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

void tool(benchmark::State& state, const char* program, std::vector<std::string> arguments) {
    crowd();
    for (auto _ : state) {
        const double before = childrenCPUSeconds();
        auto result = orvane::platform::run(program, arguments, 60s);
        state.SetIterationTime(childrenCPUSeconds() - before);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK_CAPTURE(tool, ps, "/bin/ps", {"-eo", "pid,pcpu,rss,comm"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK_CAPTURE(tool, top, "/usr/bin/top", {"-b", "-n", "1"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

} // namespace

BENCHMARK_MAIN();
