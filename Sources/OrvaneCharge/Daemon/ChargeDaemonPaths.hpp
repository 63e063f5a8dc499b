#pragma once

#include <filesystem>

namespace orvane {

// Every place the charge daemon reads or writes, all below one root ("/" when installed),
// so that tests run the daemon on a folder of their own.
struct ChargeDaemonPaths {
    // The root of the kernel's power-supply class ("sys/class/power_supply" below it), and
    // of the files and the system bus the other limiters are found by.
    std::filesystem::path systemRoot;
    // The folder of "charge.conf", written by the front ends.
    std::filesystem::path configDirectory;
    // The folder of the status file and the native-limit record.
    std::filesystem::path stateDirectory;

    std::filesystem::path statusFile() const { return stateDirectory / "charge-status.json"; }
    std::filesystem::path nativeLimitRecord() const;

    // The system's own places, below `root`.
    static ChargeDaemonPaths under(const std::filesystem::path& root);
};

} // namespace orvane
