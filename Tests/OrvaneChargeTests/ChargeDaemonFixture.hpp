/*
 * Gives the daemon tests a small machine made of files in a temporary folder, with a controller, a
 * limit store, a clock and a log in memory. The constructor lays out one battery at 50 percent; a
 * test then changes attributes, keys or configuration and either calls the daemon in this process
 * or points a separate program at the same root. The helpers return file contents as they stand,
 * and a missing file reads as empty text.
 */
#pragma once

#include "OrvaneCharge/Daemon/ChargeDaemon.hpp"
#include "OrvaneCharge/Daemon/SimulatedChargeController.hpp"
#include "OrvaneCharge/Daemon/SimulatedChargeLimit.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace orvane::testing {

// A machine for the daemon: a power-supply tree with one battery under a temporary root,
// the configuration folder, a simulated controller and built-in limit, and a clock and log
// the test holds.
class ChargeDaemonFixture : public ::testing::Test {
protected:
    ChargeDaemonFixture() {
        // The battery folder has to exist before the first attribute is written, because an output
        // stream does not create folders and would drop the text silently.
        folder.makeFolder("sys/class/power_supply/BAT0");
        std::filesystem::create_directories(paths().configDirectory);
        // Set explicitly so that the mode does not depend on the umask the tests run under; the
        // configuration file gets the same treatment.
        std::filesystem::permissions(paths().configDirectory, std::filesystem::perms(0755));
        writeAttribute("type", "Battery");
        setPercent(50);
    }

    ChargeDaemonPaths paths() const { return ChargeDaemonPaths::under(folder.path()); }

    void writeAttribute(const std::string& name, const std::string& value) const {
        // Replaces the whole file and ends it with a newline, as a kernel attribute reads.
        std::ofstream(folder.path() / "sys/class/power_supply/BAT0" / name) << value << "\n";
    }
    void setPercent(int percent) const { writeAttribute("capacity", std::to_string(percent)); }
    void writeConfiguration(const std::string& text) const {
        const auto file = paths().configDirectory / "charge.conf";
        std::ofstream(file) << text;
        std::filesystem::permissions(file, std::filesystem::perms(0644));
    }
    static std::string read(const std::filesystem::path& path) {
        std::ifstream file(path);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    std::string status() const { return read(paths().statusFile()); }

    // Keys of a controller that has the charging and adapter keys of a recent laptop.
    void giveKeys() {
        controller.setKey("CH0B", {0});
        controller.setKey("CH0C", {0});
        controller.setKey("CHTE", {0, 0, 0, 0}, 4, "ui32");
        controller.setKey("CH0I", {0});
        controller.setKey("CHIE", {0});
    }

    ChargeDaemon& daemon() {
        // Built on first use, so a test can prepare files and keys before the daemon exists; later
        // calls return the same daemon with its state.
        if (!daemon_) {
            daemon_ = std::make_unique<ChargeDaemon>(
                ChargeDaemon::Environment{
                    .paths = paths(),
                    .now = [this] { return now; },
                    .log = [this](const std::string& line) { log.push_back(line); },
                    .pid = 4242,
                },
                controller, native);
        }
        return *daemon_;
    }

    TemporaryFolder folder;
    std::int64_t now = 1'700'000'000;
    std::vector<std::string> log;
    SimulatedChargeController controller;
    // Held by the test and by the limits made below, so what the daemon sets can be seen and
    // changed from outside.
    std::shared_ptr<SimulatedChargeLimit::Store> limit =
        std::make_shared<SimulatedChargeLimit::Store>();
    // Each call makes a new limit object on the same store, so a setting outlives the object that
    // made it. Must come after the store it copies.
    NativeChargeLimit native{
        [store = limit] { return std::make_unique<SimulatedChargeLimit>(store); }};

private:
    // Declared last so that it is destroyed first, while the clock, log and controller it uses
    // still exist.
    std::unique_ptr<ChargeDaemon> daemon_;
};

} // namespace orvane::testing
