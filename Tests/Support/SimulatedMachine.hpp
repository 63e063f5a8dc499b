#pragma once
// A machine for the desktop model's tests: the metrics engine reads kernel files that the test
// writes below a temporary root (processor ticks, memory, network counters, a GPU, a processor
// temperature sensor), a system power reading (which no sensor of this platform publishes),
// and lives in a time of its own that moves only when the test moves it. The engine's sleep
// between passes returns when the test releases it, so each pass happens when the test says.

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Engine/MetricsEngineEnvironment.hpp"
#include "OrvaneMetrics/Samplers/ThermalSampler.hpp"
#include "OrvaneMetrics/Samplers/ThermalSensorSource.hpp"
#include "Support/TemporaryFolder.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace orvane::testing {

// What the machine has; each absent part gives readings without a value.
struct SimulatedMachineParts {
    bool gpu = true;
    bool temperatureSensor = true;
    bool powerReading = true;
    bool memoryTotal = true;
};

class SimulatedMachine {
public:
    using Parts = SimulatedMachineParts;

    explicit SimulatedMachine(Date start, Parts parts = {})
        : parts_(parts), seconds_(start.secondsSince1970), power_(std::make_shared<PowerMeter>()) {
        write("/proc/loadavg", "0.50 0.40 0.30 1/100 200\n");
        write("/proc/self/mountinfo", "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n");
        write("/sys/class/net/eth0/flags", "0x1003\n");
        write("/sys/class/net/eth0/type", "1\n");
        write("/sys/class/net/eth0/device/vendor", "0x8086\n");
        if (parts_.temperatureSensor) {
            write("/sys/class/hwmon/hwmon0/name", "coretemp\n");
        }
        writeReadings();
    }

    Date now() const { return Date(seconds_.load()); }
    Clock clock() const {
        return [this] { return now(); };
    }
    int step() const { return step_; }

    // The engine's view of this machine: its files, its time, its sleep, no processes.
    MetricsEngineEnvironment environment() {
        MetricsEngineEnvironment environment;
        environment.root = root_.path().string();
        environment.clock = clock();
        environment.sleep = [this](double seconds, std::stop_token stop) {
            sleep(seconds, std::move(stop));
        };
        environment.makeProcessSampling = [](bool) {
            return [](Date, const std::optional<NetworkBytesByPID>&) {
                return std::vector<ProcessSample>{};
            };
        };
        environment.makeThermalSampler = [root = root_.path().string(),
                                          power = power_](bool readUndocumented) {
            ThermalSampler::Readers readers;
            readers.root = root;
            ThermalSampler sampler = ThermalSampler::make(readUndocumented, true, readers);
            sampler.sources.push_back(power);
            return sampler;
        };
        environment.ownCounters = [this] {
            waitWhileHeld();
            return std::optional<ProcessCounters>(ProcessCounters{});
        };
        environment.netTopAvailable = [] { return false; };
        environment.systemReportedHealth = [] {
            return std::optional<BatterySampler::SystemReportedHealth>();
        };
        environment.storageHealth = [] { return StorageHealthReport{}; };
        environment.launchSlowTask = [](std::function<void()> task) { task(); };
        return environment;
    }

    // Waits until the engine's pass number `passes` has ended (it sleeps after each pass).
    void waitForPass(std::size_t passes) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return sleeps_.size() >= passes; });
    }

    // Moves the machine `seconds` on with new readings and lets the engine make its next pass.
    void advance(double seconds) {
        ++step_;
        writeReadings();
        seconds_.store(seconds_.load() + seconds);
        std::lock_guard lock(mutex_);
        ++released_;
        changed_.notify_all();
    }

    // The lengths of the engine's sleeps so far, in order.
    std::vector<double> sleeps() {
        std::lock_guard lock(mutex_);
        return sleeps_;
    }

    // A battery at `charge` percent (none: the gauge gives no charge) on the mains or not; no
    // battery at all without a call.
    void setBattery(std::optional<int> charge, bool externalPower) const {
        write("/sys/class/power_supply/BAT0/type", "Battery\n");
        write("/sys/class/power_supply/BAT0/present", "1\n");
        write("/sys/class/power_supply/BAT0/status",
              externalPower ? "Charging\n" : "Discharging\n");
        if (charge) {
            write("/sys/class/power_supply/BAT0/capacity", std::to_string(*charge) + "\n");
        } else {
            std::filesystem::remove(root_.path() / "sys/class/power_supply/BAT0/capacity");
        }
        write("/sys/class/power_supply/ADP1/type", "Mains\n");
        write("/sys/class/power_supply/ADP1/online", externalPower ? "1\n" : "0\n");
    }

    // A thermal zone past a trip point of `tripType` ("passive": serious, "critical").
    void overheat(const std::string& tripType) const {
        write("/sys/class/thermal/thermal_zone0/temp", "95000\n");
        write("/sys/class/thermal/thermal_zone0/trip_point_0_type", tripType + "\n");
        write("/sys/class/thermal/thermal_zone0/trip_point_0_temp", "90000\n");
    }

    // The next pass stops inside the engine (a slow machine) until `letGo`.
    void holdNextPass() {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void waitUntilHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return held_; });
    }
    void letGo() {
        std::lock_guard lock(mutex_);
        holding_ = false;
        changed_.notify_all();
    }

private:
    // The one reading this platform has no sensor for.
    class PowerMeter final : public ThermalSensorSource {
    public:
        Provenance provenance() const override { return Provenance::publicAPI; }
        std::vector<SensorReading> temperatures() override { return {}; }
        std::optional<double> systemPowerWatts() override {
            const double value = watts.load();
            return value > 0 ? std::optional<double>(value) : std::nullopt;
        }
        std::atomic<double> watts = 0;
    };

    void sleep(double seconds, std::stop_token stop) {
        std::unique_lock lock(mutex_);
        sleeps_.push_back(seconds);
        const std::size_t mine = sleeps_.size();
        changed_.notify_all();
        changed_.wait(lock, stop, [&] { return released_ >= mine; });
    }

    void waitWhileHeld() {
        std::unique_lock lock(mutex_);
        if (!holding_) {
            return;
        }
        held_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !holding_; });
    }

    // Readings that differ at every step, so that each live figure moves.
    void writeReadings() {
        const auto k = static_cast<std::uint64_t>(step_);
        user_ += 20 + (k * 37) % 150;
        idle_ += 200 - (k * 37) % 150;
        const std::string ticks =
            std::to_string(user_) + " 0 50 " + std::to_string(idle_) + " 0 0 0 0 0 0\n";
        write("/proc/stat", "cpu  " + ticks + "cpu0 " + ticks + "btime 1000\n");
        write("/proc/meminfo",
              std::string(parts_.memoryTotal ? "MemTotal:       16000 kB\n" : "") +
                  "MemFree:         2000 kB\nCached:          3000 kB\nAnonPages:       " +
                  std::to_string(4000 + (k * 700) % 6000) +
                  " kB\nSwapTotal:       0 kB\nSwapFree:        0 kB\n");
        rx_ += 1000 * (k + 1);
        tx_ += 300 * (k % 5 + 1);
        write("/proc/net/dev",
              "Inter-|   Receive                            |  Transmit\n"
              " face |bytes    packets errs drop fifo frame compressed multicast|bytes\n"
              "  eth0: " +
                  std::to_string(rx_) + " 10 0 0 0 0 0 0 " + std::to_string(tx_) +
                  " 10 0 0 0 0 0 0\n");
        if (parts_.gpu) {
            write("/sys/class/drm/card0/device/gpu_busy_percent",
                  std::to_string((k * 13) % 100) + "\n");
        }
        if (parts_.temperatureSensor) {
            write("/sys/class/hwmon/hwmon0/temp1_input", std::to_string(40000 + k * 900) + "\n");
        }
        power_->watts.store(parts_.powerReading ? 5.0 + static_cast<double>(k % 7) : 0.0);
    }

    void write(const std::string& absolute, const std::string& content) const {
        const auto path = root_.path() / absolute.substr(1);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    }

    Parts parts_;
    TemporaryFolder root_;
    std::atomic<double> seconds_;
    std::shared_ptr<PowerMeter> power_;
    int step_ = 0;
    std::uint64_t user_ = 100, idle_ = 1000, rx_ = 0, tx_ = 0;

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::vector<double> sleeps_;
    std::size_t released_ = 0;
    bool holding_ = false;
    bool held_ = false;
};

} // namespace orvane::testing
