/*
 * Supplies the fixed system places of the charge daemon and finds the copy shipped beside a
 * program.
 */
#include "OrvaneCharge/ChargeControlPaths.hpp"

#include <string>

namespace orvane {

// The label names both the executable and the unit file, which keeps the latter in step with the
// unit name used for systemctl.
ChargeControlPaths ChargeControlPaths::standard(std::filesystem::path bundledDaemon) {
    const std::string name(label);
    return ChargeControlPaths{
        .bundledDaemon = std::move(bundledDaemon),
        .installedDaemon = "/usr/local/libexec/kestrin/" + name,
        .launchDaemonPlist = "/etc/systemd/system/" + name + ".service",
        .statusFile = "/var/lib/kestrin/charge-status.json",
        .configDirectory = "/var/lib/kestrin/shared",
        .logFile = "/var/log/kestrin-charged.log",
    };
}

std::filesystem::path
ChargeControlPaths::bundledDaemonBeside(const std::filesystem::path& executable) {
    return executable.parent_path() / "kestrin-charged";
}

} // namespace orvane
