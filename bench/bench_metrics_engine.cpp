// What the metrics engine costs the machine it watches.
//
// With no arguments: Google Benchmark timings of one pass on this machine (a pass that reads
// the processes, one that does not, and a history flush), as the processor time of the
// calling thread, so one can see where a pass spends its time.
//
// With "--compare SECONDS" (60 by default): a few hundred extra sleeping processes are
// started, then the engine runs its loop at the foreground interval for that long, writing
// into a real database in a temporary folder, while `top -b -d 2` and `vmstat 2` sample the
// same machine for the same time. Printed: processor time as a share of one core and
// resident memory of each, and the engine's average pass duration.
// Passes are timed by their own duration figure (wall time on the monotonic clock).
#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneCore/Stores/AlertStore.hpp"
#include "OrvaneCore/Stores/TimeSeriesStore.hpp"
#include "OrvaneMetrics/Engine/MetricsEngine.hpp"
#include "OrvaneMetrics/ProcessSampler/ProcessTable.hpp"
#include "Platform/ChildProcess.hpp"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

constexpr int extraProcesses = 300;

double seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double usageSeconds(int who) {
    rusage usage{};
    ::getrusage(who, &usage);
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// User plus system time of a running process, from its stat line.
double processCPUSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(file, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
        return 0;
    }
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    double ticks = 0;
    // After the command: state is field 3, utime 14 and stime 15.
    for (int index = 3; index <= 15 && fields >> field; ++index) {
        if (index == 14 || index == 15) {
            ticks += std::strtod(field.c_str(), nullptr);
        }
    }
    return ticks / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// Resident memory in bytes, from the status file ("self" for this process).
double residentBytes(const std::string& pid) {
    std::ifstream file("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtod(line.c_str() + 6, nullptr) * 1024;
        }
    }
    return 0;
}

orvane::platform::LaunchOptions quietOptions() {
    orvane::platform::LaunchOptions options;
    options.standardOutput = orvane::platform::Redirection::nullDevice();
    options.standardError = orvane::platform::Redirection::nullDevice();
    options.ownProcessGroup = true;
    return options;
}

// Sleeping processes in one group, gone with this object.
class Crowd {
public:
    Crowd() {
        const std::string script = "i=0; while [ $i -lt " + std::to_string(extraProcesses) +
                                   " ]; do sleep 3600 & i=$((i+1)); done; wait";
        shell_ = std::make_unique<orvane::platform::ChildProcess>(
            "/bin/sh", std::vector<std::string>{"-c", script}, quietOptions());
        for (int attempt = 0; attempt < 3000; ++attempt) {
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
    ~Crowd() { shell_->kill(); }

private:
    std::unique_ptr<orvane::platform::ChildProcess> shell_;
};

Crowd& crowd() {
    static Crowd instance;
    return instance;
}

// A data folder with a real database, removed at the end.
class DataFolder {
public:
    DataFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrin-bench-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        path_ = pattern;
        db_ = orvane::Database::open(path_ / "kestrin.sqlite");
        store_ = std::make_shared<orvane::TimeSeriesStore>(db_);
        alerts_ = std::make_shared<orvane::AlertStore>(db_);
    }
    ~DataFolder() {
        alerts_.reset();
        store_.reset();
        db_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::shared_ptr<orvane::TimeSeriesStore>& store() const { return store_; }
    const std::shared_ptr<orvane::AlertStore>& alerts() const { return alerts_; }

private:
    std::filesystem::path path_;
    std::shared_ptr<orvane::Database> db_;
    std::shared_ptr<orvane::TimeSeriesStore> store_;
    std::shared_ptr<orvane::AlertStore> alerts_;
};

// One pass; `everyPassReadsProcesses` makes each a process pass.
void enginePass(benchmark::State& state, bool everyPassReadsProcesses) {
    crowd();
    DataFolder data;
    orvane::MetricsEngineConfiguration configuration;
    if (!everyPassReadsProcesses) {
        configuration.processInterval = 1e9;
    }
    configuration.historyInterval = 1e9;
    orvane::MetricsEngine engine(data.store(), data.alerts(), configuration);
    double now = 1'000'000;
    engine.sampleOnce(orvane::Date(now)); // first pass: flush, maintenance, slow probes
    for (auto _ : state) {
        now += everyPassReadsProcesses ? configuration.processInterval : 2;
        auto snapshot = engine.sampleOnce(orvane::Date(now));
        // The pass runs on the engine's thread; its own duration figure is the one to take.
        state.SetIterationTime(snapshot.overhead.lastSampleMilliseconds / 1e3);
    }
}
BENCHMARK_CAPTURE(enginePass, withProcesses, true)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);
BENCHMARK_CAPTURE(enginePass, systemOnly, false)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2);

// The full cost of a pass that also flushes the averages into the database.
void passWithFlush(benchmark::State& state) {
    crowd();
    DataFolder data;
    orvane::MetricsEngineConfiguration configuration;
    configuration.processInterval = 1e9;
    configuration.historyInterval = 1;
    orvane::MetricsEngine engine(data.store(), data.alerts(), configuration);
    double now = 1'000'000;
    engine.sampleOnce(orvane::Date(now));
    for (auto _ : state) {
        now += 2;
        auto snapshot = engine.sampleOnce(orvane::Date(now));
        state.SetIterationTime(snapshot.overhead.lastSampleMilliseconds / 1e3);
    }
}
BENCHMARK(passWithFlush)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2);

struct ToolFigures {
    double cpuSeconds = 0;
    double resident = 0;
};

ToolFigures figures(orvane::platform::ChildProcess& tool) {
    return {processCPUSeconds(tool.pid()), residentBytes(std::to_string(tool.pid()))};
}

int compare(double duration) {
    crowd();
    DataFolder data;
    orvane::MetricsEngineConfiguration configuration; // foreground interval 2 s
    std::fprintf(stderr, "running the engine, top and vmstat for %.0f s\n", duration);

    orvane::platform::ChildProcess top("/usr/bin/top", {"-b", "-d", "2"}, quietOptions());
    orvane::platform::ChildProcess vmstat("/usr/bin/vmstat", {"2"}, quietOptions());

    double passMilliseconds = 0;
    int passes = 0;
    const auto wallStart = std::chrono::steady_clock::now();
    const double selfStart = usageSeconds(RUSAGE_SELF);
    const double childrenStart = usageSeconds(RUSAGE_CHILDREN);
    {
        orvane::MetricsEngine engine(data.store(), data.alerts(), configuration);
        auto stream = engine.snapshots();
        engine.start();
        const auto end = wallStart + std::chrono::duration<double>(duration);
        while (std::chrono::steady_clock::now() < end) {
            if (auto snapshot = stream.next(end - std::chrono::steady_clock::now())) {
                passMilliseconds += snapshot->overhead.lastSampleMilliseconds;
                ++passes;
            }
        }
        engine.stop();
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double engineCPU = usageSeconds(RUSAGE_SELF) - selfStart;
    const double engineChildren = usageSeconds(RUSAGE_CHILDREN) - childrenStart;
    const double engineResident = residentBytes("self");
    const auto topFigures = figures(top);
    const auto vmstatFigures = figures(vmstat);
    top.kill();
    vmstat.kill();

    const auto share = [&](double cpu) { return cpu / wall * 100; };
    std::printf("wall time %.1f s, %d passes, %.2f ms per pass on average\n", wall, passes,
                passes > 0 ? passMilliseconds / passes : 0.0);
    std::printf("%-22s %10s %12s\n", "", "% of a core", "resident MB");
    std::printf("%-22s %10.3f %12.1f\n", "engine (this process)", share(engineCPU),
                engineResident / 1e6);
    std::printf("%-22s %10.3f %12s\n", "engine's tools", share(engineChildren), "-");
    std::printf("%-22s %10.3f %12.1f\n", "top -b -d 2", share(topFigures.cpuSeconds),
                topFigures.resident / 1e6);
    std::printf("%-22s %10.3f %12.1f\n", "vmstat 2", share(vmstatFigures.cpuSeconds),
                vmstatFigures.resident / 1e6);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    for (int index = 1; index < argc; ++index) {
        if (std::string(argv[index]) == "--compare") {
            const double duration = index + 1 < argc ? std::strtod(argv[index + 1], nullptr) : 60;
            return compare(duration > 0 ? duration : 60);
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
