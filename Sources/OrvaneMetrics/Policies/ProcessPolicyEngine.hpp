#pragma once

#include "OrvaneCore/Application/AppPaths.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneCore/Stores/UserAuthorization.hpp"
#include "OrvaneMetrics/Policies/ActivePolicy.hpp"
#include "OrvaneMetrics/Policies/PolicyFailure.hpp"
#include "OrvaneMetrics/Policies/PolicyOwnerLock.hpp"
#include "OrvaneMetrics/Policies/ProtectionContext.hpp"
#include "OrvaneMetrics/Snapshots/ProcessSample.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/ProcessHandle.hpp"

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace orvane {

// The one component that changes how other processes are scheduled: background band, nice
// value, and throttling by stop and continue signals in a duty cycle.
//
// Invariants: every reversible entry is in this owner's state file before the first
// signal or priority change reaches its process; every process is addressed through a
// pidfd opened on a verified identity, so a reused pid is never touched; a process this
// engine stopped is continued before the engine lets go of it (clear, expiry, reset,
// shutdown, destruction), and a failed continue is retried, never forgotten, while the
// process lives. One recursive lock guards all state; ticks run on the "orvane.throttle"
// thread under the same lock.
class ProcessPolicyEngine {
public:
    struct Configuration {
        bool experimentalThrottlingEnabled;
        double maxThrottleDuration;
        double throttlePeriod;
        bool allowSystemBinaries;
        friend bool operator==(const Configuration&, const Configuration&) = default;
    };
    using FrontmostLookup = std::function<std::optional<std::int32_t>()>;

    // What throttling does and does not do, as the confirmation shows it; the second says
    // so where the session cannot tell the app in front.
    static const std::string throttlingLimitations;
    static const std::string throttlingLimitationsWithoutFront;
    static const std::string& throttlingLimitationsFor(bool frontKnowable);

    // `watchdogExecutable`, when given, is started for the first reversible entry. Creating
    // the engine reads and writes nothing.
    ProcessPolicyEngine(const AppPaths& paths, std::shared_ptr<AuditLog> audit,
                        Configuration configuration, FrontmostLookup frontmost = {},
                        std::optional<std::filesystem::path> watchdogExecutable = std::nullopt);
    // Continues every process this engine stopped; other policies stay for the watchdog
    // or the next recovery.
    ~ProcessPolicyEngine();
    ProcessPolicyEngine(const ProcessPolicyEngine&) = delete;
    ProcessPolicyEngine& operator=(const ProcessPolicyEngine&) = delete;

    // Contract: throttles are cleared only when experimental throttling changes from on to
    // off, not on every save of unchanged settings.
    void update(const Configuration& configuration);
    Configuration configuration() const;
    std::vector<ActivePolicy> activePolicies() const;
    static std::string scope(PolicyKind kind, const ProcessIdentity& identity);
    // This engine's state file.
    const std::filesystem::path& statePath() const { return statePath_; }

    // Contract for the three requests: on a throw nothing has changed (a background entry
    // written ahead is removed again); PolicyFailure or the audit log's DatabaseError.
    void applyBackground(const ProcessSample& process, const UserAuthorization& authorization,
                         const ProtectionContext& context);
    void applyNice(const ProcessSample& process, std::int32_t value, bool acknowledgeIrreversible,
                   const UserAuthorization& authorization, const ProtectionContext& context);
    void startThrottle(const ProcessSample& process, double runFraction,
                       const UserAuthorization& authorization, const ProtectionContext& context);
    void clear(const ActivePolicy& policy, AuditActor actor, const std::string& reason);
    void emergencyReset();
    void shutdown();

    // False, with nothing applied, for a process a limit may not reach: a protected one, one
    // that is gone, or one with an exemption (below), whose refusal is audited once while it
    // lasts and which loses a limit it had.
    bool applyLimit(const ProcessSample& process, double runFraction, const std::string& ruleKey,
                    const ProtectionContext& context);
    // Why no CPU limit is applied to `process`, whatever its rule says, or nothing: the
    // foreground job of a terminal keeps running, since job control hands the terminal to it
    // and stopping it would freeze the terminal under the person typing into it.
    static std::optional<std::string> limitExemption(const ProcessSample& process);
    // Why no CPU limit can reach `process` under `context`: its exemption, or the reason it
    // is protected; nothing when a limit may apply.
    std::optional<std::string> limitRefusal(const ProcessSample& process,
                                            const ProtectionContext& context) const;
    void releaseLimits(const std::set<std::string>& notIn);

    // Reverts what dead owners left in the data root; returns how many policies.
    std::int64_t recoverFromPreviousRun();
    bool startWatchdog(const std::filesystem::path& executable);
    // Starts the watchdog given at creation (or to `startWatchdog`) unless it runs; false when
    // there is none or it cannot be started.
    bool ensureWatchdog();
    bool isWatchdogRunning();

private:
    struct Tracked {
        ActivePolicy policy;
        std::optional<platform::ProcessHandle> handle;
    };

    void precheck(PolicyKind kind, const ProcessSample& process,
                  const UserAuthorization& authorization, const ProtectionContext& context);
    // Writes or deletes the state file; false when a non-empty list could not be written.
    bool persist();
    void startTimerIfNeeded();
    void stopTimer();
    void timerLoop(std::stop_token stop);
    void tick();
    // Continues or resets the process of `tracked`; false when it should be retried.
    bool revertProcess(Tracked& tracked, std::string* reasonSuffix);
    static std::string target(const ActivePolicy& policy);

    mutable std::recursive_mutex lock_;
    Configuration config_;
    std::map<std::string, Tracked> entries_;
    std::set<std::string> stoppedByUs_;
    // Throttle scopes whose exemption from limits has been audited.
    std::set<std::string> exemptionsAudited_;
    std::filesystem::path dataRoot_;
    std::filesystem::path statePath_;
    std::shared_ptr<AuditLog> audit_;
    std::optional<std::filesystem::path> watchdogExecutable_;
    std::optional<platform::ChildProcess> watchdog_;
    std::optional<PolicyOwnerLock> ownerLock_;
    FrontmostLookup frontmost_;
    std::optional<std::int32_t> frontCachePID_;
    std::optional<std::chrono::steady_clock::time_point> frontCacheAt_;
    bool timerActive_ = false;
    std::chrono::steady_clock::duration timerInterval_{};
    std::condition_variable_any timerWake_;
    std::jthread timerThread_;
};

} // namespace orvane
