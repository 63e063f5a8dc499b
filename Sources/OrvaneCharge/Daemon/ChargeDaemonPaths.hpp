#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace orvane {

// Every place the charge daemon reads or writes, all below one root ("/" when installed),
// so that tests run the daemon on a folder of their own.
struct ChargeDaemonPaths {
    // Another maker's charge limiter, known by the service file its installer leaves.
    struct Limiter {
        std::string name;
        std::vector<std::filesystem::path> files;
    };

    // The root of the kernel's power-supply class ("sys/class/power_supply" below it).
    std::filesystem::path systemRoot;
    // The folder of "charge.conf", written by the front ends.
    std::filesystem::path configDirectory;
    // The folder of the status file and the native-limit record.
    std::filesystem::path stateDirectory;
    // Checked in this order; the first installed one is reported.
    std::vector<Limiter> otherLimiters;

    std::filesystem::path statusFile() const { return stateDirectory / "charge-status.json"; }
    std::filesystem::path nativeLimitRecord() const { return stateDirectory / "native-limit"; }

    // The system's own places, below `root`.
    static ChargeDaemonPaths under(const std::filesystem::path& root);
};

} // namespace orvane
