#pragma once

#include "OrvaneApp/Model/Assistant/AssistantServices.hpp"
#include "OrvaneApp/Model/Shell/Notifier.hpp"
#include "OrvaneApp/Model/SystemFacts/HostSystem.hpp"
#include "OrvaneCharge/PrivilegedRunner.hpp"
#include "OrvaneCore/Application/AppPaths.hpp"
#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneCore/Stores/AlertStore.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneCore/Stores/SettingsStore.hpp"
#include "OrvaneCore/Stores/TimeSeriesStore.hpp"
#include "OrvaneMetrics/Engine/MetricsEngine.hpp"
#include "OrvaneMetrics/Policies/ProcessPolicyEngine.hpp"
#include "OrvaneMetrics/Policies/ProtectionContext.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orvane {

class ChargeControlManager;

// The stores, engines and facts the application model is built on, fixed for its life. The
// application opens the real ones; tests build them over a temporary folder. Every pointer
// is set.
struct AppModelServices {
    AppPaths paths;
    std::shared_ptr<Database> db;
    std::shared_ptr<TimeSeriesStore> timeSeries;
    std::shared_ptr<AuditLog> audit;
    std::shared_ptr<AlertStore> alertStore;
    std::shared_ptr<SettingsStore> settingsStore;
    // The sentence shown when the main database could not be opened.
    std::optional<std::string> startupError;
    std::shared_ptr<MetricsEngine> engine;
    std::shared_ptr<ProcessPolicyEngine> policyEngine;
    // Gathers the facts the protection rules weigh; called on the snapshot task's thread with
    // each snapshot, never on the GUI thread. The application reads this session's own.
    std::function<ProtectionContext()> protection = &ProtectionContext::current;
    std::shared_ptr<ChargeControlManager> chargeManager;
    // The user's home folder, which the removal policy protects and allows.
    std::string home;
    // Where alerts are posted as desktop notifications; none posts nothing (a model that does
    // not run as the installed application).
    std::shared_ptr<Notifier> notifier;
    // Asks the running desktop application of an id to quit as the desktop does, and answers
    // whether it took the request; none (or a refusal) leaves the quit to SIGTERM to the
    // application's main process.
    std::function<bool(const std::string& applicationID)> askApplicationToQuit;
    // The machine the slow facts, start-up items and power log are read from.
    HostSystem host;

    // --- product uninstall ---
    // Put before each system place the uninstall removes (empty on a real system).
    std::string systemRoot;
    // Runs the uninstall's root step; without one the step counts as cancelled.
    std::shared_ptr<PrivilegedRunner> administratorRunner;
    // The system helper the root step may run; none: "kestrin-syshelper" beside the program.
    std::optional<std::filesystem::path> bundledSysHelper;
    // --- system helper ---
    // Where the application reaches the privileged system helper. Without it the model has
    // none: nothing checks for the helper, and each request fails as in a build that lacks it.
    struct SysHelperAccess {
        // The installed service's socket.
        std::string socketPath;
        // What runs the helper program and its scripts as root.
        std::filesystem::path pkexec = "/usr/bin/pkexec";
    };
    std::optional<SysHelperAccess> sysHelper;
    // Deletes the cloud keys from the keyring and answers how many went; none deletes none.
    std::function<std::int64_t()> deleteCloudKeys;
    // The pinned model, the key store and the local runtime of the assistant side.
    AssistantServices assistant;
};

} // namespace orvane
