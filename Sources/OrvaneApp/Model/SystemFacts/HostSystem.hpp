#pragma once

#include "OrvaneMetrics/SystemHealth/PowerHistory.hpp"
#include "OrvaneMetrics/SystemHealth/StartupItemController.hpp"
#include "OrvaneMetrics/SystemHealth/StartupItems.hpp"
#include "OrvaneMetrics/SystemHealth/StorageHealth.hpp"

#include <cstdint>
#include <filesystem>
#include <unistd.h>

namespace orvane {

// How the model reaches the machine for its slow facts, start-up items and power log: the
// real system by default. Tests point the probes at a tree of their own and answer the
// service manager, which a test machine does not run for its user.
struct HostSystem {
    // Put in front of every system path the probes read.
    std::filesystem::path root = "/";
    // Runs systemctl and journalctl for the inventory and the power log.
    PowerHistory::ToolRunner tools = PowerHistory::defaultToolRunner();
    // Tells who vouches for the start-up items' programs; empty gives CodeSignature's answer.
    StartupItems::SignatureCheck startupSignatures;
    // Switches a start-up item; empty runs "systemctl --user".
    StartupItemController::Runner serviceManager;
    std::uint32_t uid = ::getuid();
    // Asks the installed system helper for the startup drive's health where this user may not
    // open the disk; empty asks no helper.
    StorageHealth::AskHelper driveHealthHelper;
};

} // namespace orvane
