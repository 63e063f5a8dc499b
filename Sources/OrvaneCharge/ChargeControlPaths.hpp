#pragma once

#include <filesystem>
#include <string_view>

namespace orvane {

// Where the charge daemon's executables and the three documents it shares with the front
// ends lie. Every member is given by the caller, so tests point them into a temporary
// folder; `standard` holds the system's own places, defined here and nowhere else.
//
// `launchDaemonPlist` is the daemon's systemd unit file on this platform.
struct ChargeControlPaths {
    std::filesystem::path bundledDaemon;
    std::filesystem::path installedDaemon;
    std::filesystem::path launchDaemonPlist;
    std::filesystem::path statusFile;
    std::filesystem::path configDirectory;
    std::filesystem::path logFile;

    // The service's name, its unit's name without the ".service" suffix and the audit target.
    static constexpr std::string_view label = "ltd.vorn.kestrin.charged";

    std::filesystem::path configFile() const { return configDirectory / "charge.conf"; }
    // The daemon's record of the threshold it wrote into the kernel, beside the status.
    std::filesystem::path nativeLimitRecord() const {
        return statusFile.parent_path() / nativeLimitRecordName;
    }
    static constexpr std::string_view nativeLimitRecordName = "native-limit";

    // The installed places, with `bundledDaemon` the daemon shipped beside the front end.
    static ChargeControlPaths standard(std::filesystem::path bundledDaemon);

    // "kestrin-charged" in the folder of `executable` (the running program's path).
    static std::filesystem::path bundledDaemonBeside(const std::filesystem::path& executable);

    friend bool operator==(const ChargeControlPaths&, const ChargeControlPaths&) = default;
};

} // namespace orvane
