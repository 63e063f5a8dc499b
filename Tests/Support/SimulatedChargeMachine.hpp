#pragma once
// A computer with a battery whose charge the charge daemon controls, for the model's charge
// tests: the real daemon program behind the fixture's bundled daemon path, pointed at the
// simulated battery, and daemon passes run by the test.

#include "OrvaneCharge/Daemon/ChargeDaemon.hpp"
#include "OrvaneCharge/Daemon/PowerSupplyChargeController.hpp"
#include "OrvaneCharge/Daemon/PowerSupplyChargeLimit.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/BuiltProgram.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane::testing {

// A computer whose battery offers the kernel's charge behaviour (the controller the charge
// daemon drives here), the real daemon program answering the probe through a wrapper that
// points it at that battery, and a daemon pass run in the test that writes the status file.
class SimulatedChargeMachine {
public:
    explicit SimulatedChargeMachine(AppModelFixture& fixture)
        : fixture_(fixture), root_(fixture.folder.path() / "machine") {
        const auto battery = root_ / "sys/class/power_supply/BAT0";
        std::filesystem::create_directories(battery);
        write(battery / "type", "Battery\n");
        write(battery / "capacity", "62\n");
        write(battery / "status", "Charging\n");
        write(battery / "charge_behaviour", "[auto] inhibit-charge force-discharge\n");
        const auto daemonPaths = ChargeDaemonPaths::under(root_);
        std::filesystem::create_directories(daemonPaths.configDirectory);
        std::filesystem::permissions(daemonPaths.configDirectory, std::filesystem::perms(0755));

        const auto paths = fixture.chargePaths();
        std::filesystem::create_directories(paths.bundledDaemon.parent_path());
        const auto program = orvane::testing::builtProgram("kestrin-charged");
        write(paths.bundledDaemon, "#!/bin/sh\nKESTRIN_CHARGE_ROOT='" + root_.string() +
                                       "' exec '" + program.string() + "' \"$@\"\n");
        ::chmod(paths.bundledDaemon.c_str(), 0755);
    }

    void install() const {
        const auto paths = fixture_.chargePaths();
        for (const auto& file : {paths.installedDaemon, paths.launchDaemonPlist}) {
            std::filesystem::create_directories(file.parent_path());
            write(file, "installed\n");
        }
    }

    // One control pass of the daemon with the limit the user chose, at the model's time; the
    // status file goes where the model's manager reads it.
    void runDaemonPass(int limit) const {
        const auto daemonPaths = ChargeDaemonPaths::under(root_);
        const auto config = daemonPaths.configDirectory / "charge.conf";
        write(config, "limit=" + std::to_string(limit) + "\n");
        std::filesystem::permissions(config, std::filesystem::perms(0644));
        auto controller = PowerSupplyChargeController::open(root_);
        ASSERT_NE(controller, nullptr);
        NativeChargeLimit native([root = root_] { return PowerSupplyChargeLimit::open(root); });
        ChargeDaemon daemon(ChargeDaemon::Environment{
                                .paths = daemonPaths,
                                .now = [this] { return fixture_.clock.now().wholeSeconds(); },
                                .log = [](const std::string&) {},
                                .pid = ::getpid(),
                            },
                            *controller, native);
        daemon.evaluate();
        const auto statusFile = fixture_.chargePaths().statusFile;
        std::filesystem::create_directories(statusFile.parent_path());
        std::filesystem::copy_file(daemonPaths.statusFile(), statusFile,
                                   std::filesystem::copy_options::overwrite_existing);
    }

    // The simulated computer's root folder (its /sys and the daemon's own places).
    const std::filesystem::path& root() const { return root_; }

    static void write(const std::filesystem::path& path, const std::string& text) {
        std::ofstream(path) << text;
    }

private:
    AppModelFixture& fixture_;
    std::filesystem::path root_;
};

} // namespace orvane::testing
