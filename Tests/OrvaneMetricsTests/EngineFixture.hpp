/*
 * Gives tests a MetricsEngine whose inputs they control. The engine gets its file root, clock,
 * sleep, process list, sensors and drive verdict through the callbacks built in environment(), and
 * those read the fixture's fields at the time of the call, so a test changes a field or rewrites a
 * file and then runs the next pass. The callbacks hold a pointer to the fixture, so it must
 * outlive the engine. Counters in the fixture show how often a probe was asked or a sampler was
 * made.
 */
#pragma once

#include "FixtureTree.hpp"
#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneMetrics/Engine/MetricsEngine.hpp"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

namespace orvane::testing {

// A sensor source whose readings the test sets.
class FakeSensorSource : public ThermalSensorSource {
public:
    Provenance provenance() const override { return Provenance::publicAPI; }
    std::vector<SensorReading> temperatures() override {
        // Counted so a test can tell a pass that took a new reading from one that reused the last.
        ++reads;
        return readings;
    }
    FanProbe fans() override { return FanProbe::fans(fanList); }

    std::vector<SensorReading> readings;
    std::vector<FanReading> fanList;
    int reads = 0;
};

// Stands in for the loop's sleep: records each requested length and returns only when the
// test releases it or the loop is stopped.
class FakeSleeper {
public:
    // A sleep waits until the releases add up to its own place in the list: the second sleep
    // returns once released_ reaches 2. A stop request ends the wait whatever the count.
    void sleep(double seconds, std::stop_token stop) {
        std::unique_lock lock(mutex_);
        requested_.push_back(seconds);
        // Wakes waitForSleeps(), which waits on the same condition variable.
        changed_.notify_all();
        // Taken under the same lock as the push, so the number belongs to this call even if
        // another sleep begins meanwhile.
        const auto mine = requested_.size();
        changed_.wait(lock, stop, [&] { return released_ >= mine; });
    }
    // Releases are counted, so one given before the sleep begins is not lost: that sleep finds the
    // count high enough and returns at once.
    void releaseOne() {
        std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }
    // Waits until `count` sleeps have begun.
    std::vector<double> waitForSleeps(std::size_t count) {
        // Has no timeout, so it blocks for good if the loop does not get that far. The count
        // covers the sleeper's whole life, including sleeps of a loop stopped earlier.
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return requested_.size() >= count; });
        return requested_;
    }
    std::vector<double> requested() {
        std::lock_guard lock(mutex_);
        return requested_;
    }

private:
    std::mutex mutex_;
    // The `_any` variant is needed because std::condition_variable has no wait that takes a stop
    // token.
    std::condition_variable_any changed_;
    std::vector<double> requested_;
    std::size_t released_ = 0;
};

// A fake machine under a fixture root, a clock the test moves, a process list the test sets
// and slow probes that run inline; the stores share a real SQLite file.
class EngineFixture {
public:
    EngineFixture() {
        writeMemory("normal");
        tree.write("/proc/stat", "cpu  100 0 100 1000 0 0 0 0 0 0\n"
                                 "cpu0 100 0 100 1000 0 0 0 0 0 0\n"
                                 "btime 1000\n")
            .write("/proc/loadavg", "0.50 0.40 0.30 1/100 200\n")
            .write("/proc/self/mountinfo",
                   "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n");
    }

    // Memory of 16000 kB total with `used` kB in anonymous pages; `pressure` as the kernel's
    // pressure file says it.
    void writeMemory(const std::string& pressure, int anonymousKB = 6000) {
        tree.write("/proc/meminfo", "MemTotal:       16000 kB\nMemFree:         2000 kB\n"
                                    "Cached:          3000 kB\nAnonPages:       " +
                                        std::to_string(anonymousKB) +
                                        " kB\nSwapTotal:       0 kB\nSwapFree:        0 kB\n");
        std::string content;
        if (pressure == "normal") {
            content = "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n"
                      "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n";
        } else if (pressure == "warning") {
            content = "some avg10=20.00 avg60=0.00 avg300=0.00 total=0\n"
                      "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n";
        } else if (pressure == "critical") {
            content = "some avg10=90.00 avg60=0.00 avg300=0.00 total=0\n"
                      "full avg10=50.00 avg60=0.00 avg300=0.00 total=0\n";
        }
        // A word other than the three above leaves no pressure file at all, as on a kernel without
        // that interface.
        if (content.empty()) {
            tree.remove("/proc/pressure/memory");
        } else {
            tree.write("/proc/pressure/memory", content);
        }
    }

    MetricsEngineEnvironment environment() {
        MetricsEngineEnvironment environment;
        environment.root = tree.root();
        environment.clock = [this] { return now; };
        environment.sleep = [this](double seconds, std::stop_token stop) {
            sleeper.sleep(seconds, std::move(stop));
        };
        environment.makeProcessSampling = [this](bool) {
            // Making a sampler and reading through it are counted apart, so a test can tell a
            // rebuilt sampler from a repeated read.
            ++processSamplersMade;
            return [this](Date, const std::optional<NetworkBytesByPID>&) {
                ++processReads;
                return processes;
            };
        };
        environment.makeThermalSampler = [this](bool readUndocumented) {
            ++thermalSamplersMade;
            ThermalSampler sampler;
            sampler.undocumentedAllowed = readUndocumented;
            // Samplers made later share this one source, so its readings and its `reads` count
            // carry over when the engine replaces its sampler.
            sampler.sources.push_back(sensors);
            return sampler;
        };
        environment.ownCounters = [this] { return counters; };
        environment.netTopAvailable = [] { return false; };
        environment.systemReportedHealth = [] {
            return std::optional<BatterySampler::SystemReportedHealth>();
        };
        environment.storageHealth = [this] {
            ++driveChecks;
            StorageHealthReport report;
            report.verdict = verdict;
            report.note = driveNote;
            return report;
        };
        // The task has finished when this returns, so a test can check driveChecks and the report
        // straight after the pass.
        environment.launchSlowTask = [](std::function<void()> task) { task(); };
        return environment;
    }

    // The volume of the fixture root is the real temporary folder's: its free share must not
    // raise alerts of its own.
    std::unique_ptr<MetricsEngine> engine(MetricsEngineConfiguration configuration = {},
                                          bool withStores = true) {
        // Replaces whatever the caller passed. A later update() brings in the thresholds given
        // there instead.
        configuration.thresholds.diskLowPercent = 0;
        return std::make_unique<MetricsEngine>(withStores ? store : nullptr,
                                               withStores ? alertStore : nullptr, configuration,
                                               environment());
    }

    FixtureTree tree;
    Date now{100'000};
    std::vector<ProcessSample> processes;
    std::optional<ProcessCounters> counters = ProcessCounters{};
    std::shared_ptr<FakeSensorSource> sensors = std::make_shared<FakeSensorSource>();
    FakeSleeper sleeper;
    StorageHealthReport::Verdict verdict = StorageHealthReport::Verdict::verified;
    int driveChecks = 0;
    std::string driveNote;
    int processReads = 0;
    int processSamplersMade = 0;
    int thermalSamplersMade = 0;
    // Order matters from here on: the database needs the folder's path and both stores need the
    // database. Destruction runs the other way, so the fixture lets go of the stores and the
    // database before the folder.
    TemporaryFolder dataFolder;
    std::shared_ptr<Database> db = Database::open(dataFolder.path() / "kestrin.sqlite");
    std::shared_ptr<TimeSeriesStore> store = std::make_shared<TimeSeriesStore>(db);
    std::shared_ptr<AlertStore> alertStore = std::make_shared<AlertStore>(db);
};

} // namespace orvane::testing
