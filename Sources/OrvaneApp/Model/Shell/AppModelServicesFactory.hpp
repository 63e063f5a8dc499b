#pragma once

#include "OrvaneApp/Model/Shell/AppModelServices.hpp"
#include "OrvaneCharge/ChargeControlPaths.hpp"
#include "OrvaneCharge/PrivilegedRunner.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Engine/MetricsEngineEnvironment.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace orvane {

// Where the application model's services live and what they run: the data folder, the home
// folder, the charge daemon's places and the administrator prompt, the watchdog, the machine
// the engines read and the clock of the stores. `standard()` gives the running system's own;
// tests point every place into a temporary folder.
struct AppModelServicesSetup {
    AppPaths paths;
    std::string home;
    ChargeControlPaths chargePaths;
    std::shared_ptr<PrivilegedRunner> administratorRunner;
    // The SHA-256 of the charge daemon this build made; without one no daemon is installed.
    std::optional<std::string> chargeDaemonDigest;
    // Started by the policy engine before its first reversible change.
    std::optional<std::filesystem::path> watchdog;
    // The folder below which the hardware is read ("/proc", "/sys").
    std::filesystem::path machineRoot = "/";
    // The metrics engine's machine and time; members left empty read this machine.
    MetricsEngineEnvironment engineEnvironment;
    Clock clock = systemClock();
    // The assistant side's model, key store and runtime.
    AssistantServices assistant;
    // Where the system helper is reached; none: the model has no system helper.
    std::optional<AppModelServices::SysHelperAccess> sysHelper;

    // The user's data folder and home, the installed charge-daemon places with the daemon and
    // the watchdog beside the running program, the polkit administrator prompt, and the
    // installed system helper's socket.
    static AppModelServicesSetup standard();
};

// The policy engine's configuration in the application: only the throttling switch follows the
// settings.
ProcessPolicyEngine::Configuration appPolicyConfiguration(const AppSettings& settings);

// The sentence shown for the whole run when the main database could not be opened.
std::string databaseStartupMessage(const std::string& failure);

// Builds the model's services in this order: the data folder and its subfolders, the main
// database in it, the time-series store, the audit log, the alert store and the settings
// store on that database, the metrics engine from the stored settings and their performance
// profile, the policy engine, and the charge-control manager for this machine's battery.
//
// Contract: never fails for the data folder or the main database. When the folder cannot be
// made, the database cannot be opened, or a store cannot be set up on it, the services run on
// a private in-memory database instead and `startupError` holds the sentence naming the
// failure; nothing then outlives the process. Only a failure on that in-memory database
// throws (the application cannot run at all).
AppModelServices makeAppModelServices(const AppModelServicesSetup& setup);

} // namespace orvane
