#pragma once

#include "OrvaneApp/Model/Shell/LastActions.hpp"
#include "OrvaneApp/Model/Shell/Observed.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/CPULimits/CPULimitRule.hpp"
#include "OrvaneMetrics/CPULimits/CPULimitStore.hpp"
#include "OrvaneMetrics/Policies/ActivePolicy.hpp"
#include "OrvaneMetrics/Policies/PolicyKind.hpp"
#include "OrvaneMetrics/Policies/ProcessPolicyEngine.hpp"
#include "OrvaneMetrics/Policies/ProtectionContext.hpp"

#include <QObject>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace orvane {

class AppClock;
class AuditLog;
class Database;
struct ProcessSample;
struct SystemSnapshot;

// Field types whose spelling has a comma, which a macro argument cannot hold.
using CPULimitShares = std::map<std::string, double>;
// Per CPU-limit rule key, why a process it names cannot be limited ("xz (pid 42): …").
using CPULimitRefusals = std::map<std::string, std::string>;

// The process-policy area of the application model: the policies applied to other processes,
// the CPU-limit rules with their store and what enforcing them came to, the policies a
// previous run left behind, and the facts the protection rules weigh. Owned by `AppModel`, which tells its outcomes; lives on the GUI
// thread. Screens read the fields and call the operations; only the area writes the fields,
// and `PolicyStateInjection` for tests and renders.
class PolicyModel : public QObject {
    Q_OBJECT
    friend class PolicyStateInjection;

    ORVANE_OBSERVED_READONLY(std::vector<ActivePolicy>, activePolicies, ActivePolicies,
                             CompareEqual)
    ORVANE_OBSERVED_READONLY(std::vector<CPULimitRule>, cpuLimits, CpuLimits, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::shared_ptr<CPULimitStore>, cpuLimitStore, CpuLimitStore,
                             AlwaysNotify)
    ORVANE_OBSERVED_READONLY(CPULimitRefusals, cpuLimitRefusals, CpuLimitRefusals, CompareEqual)
    ORVANE_OBSERVED_PRIVATE(CPULimitShares, cpuLimitShares, CpuLimitShares, CompareEqual)
    ORVANE_OBSERVED_PRIVATE(Date, cpuLimitsLoadedAt, CpuLimitsLoadedAt, CompareEqual)
    ORVANE_OBSERVED_READONLY(std::int64_t, recoveredPolicies, RecoveredPolicies, CompareEqual)
    // This process's ids, the app in front and the processes playing sound, as gathered with
    // the latest snapshot off the GUI thread (asking the X server and /proc takes a while);
    // before the first one, this process's ids and nothing known of the front or of sound.
    ORVANE_OBSERVED_READONLY(ProtectionContext, protection, Protection, CompareEqual)

public:
    static constexpr const char* watchdogWarning =
        "The watchdog helper could not be started; policies are still reverted when Kestrin "
        "quits normally.";
    static constexpr const char* allReverted = "All process policies were reverted.";

    // `db` holds the CPU-limit rules; `clock` must outlive the area.
    PolicyModel(std::shared_ptr<ProcessPolicyEngine> engine, std::shared_ptr<Database> db,
                std::shared_ptr<AuditLog> audit, AppClock& clock);
    ~PolicyModel() override;

    // --- Process policies ---
    // Applies one manual policy to `process` after making sure the watchdog runs; the
    // sentence of the outcome is told, the watchdog warning after it.
    void applyPolicy(PolicyKind kind, const ProcessSample& process, double runFraction,
                     bool suggestedByAssistant);
    // Ends one policy at the user's request.
    void clear(const ActivePolicy& policy);
    // Reverts every policy the engine can revert (a nice value stays with its process), shows
    // what is left and tells so in `area`.
    void revertAll(ActionArea area = ActionArea::activity);
    // What a throttle can break, as the confirmation lists it for this session's `protection`.
    const std::string& throttlingLimitations() const;

    // --- CPU limits ---
    // One enforcement pass for `snapshot`, made for every snapshot: creates the rule store
    // when it is missing, re-reads the rules at most every 5 s, applies the run shares the
    // governor plans and releases every rule-made throttle no longer planned.
    void enforceCPULimits(const SystemSnapshot& snapshot);
    // Stores a rule for `app` (trimmed; nothing happens for a blank name) with `percent`
    // clamped to the rule's range, audits it, re-reads the list and makes sure the watchdog
    // runs (warning when it cannot). Without a rule table the change is refused with a
    // sentence and audited as failed.
    void setCPULimit(const std::string& app, double percent);
    // Deletes the rule of `app`; audited as refused when there was none.
    void removeCPULimit(const std::string& app);

    // --- The model's life ---
    // At start: reverts what a previous run left applied and counts it in `recoveredPolicies`.
    void recoverFromPreviousRun();
    // Copies the engine's policies into `activePolicies`.
    void followEngine();
    // The protection facts gathered with a snapshot; taken in before the snapshot itself, so
    // that whatever acts on the snapshot weighs them.
    void followProtection(const ProtectionContext& context);
    // After a settings change: hands the engine `configuration`, ends every throttle when
    // throttling is not allowed, and follows the engine.
    void configure(const ProcessPolicyEngine::Configuration& configuration, bool throttlingAllowed);
    // At termination: reverts every policy, stops the watchdog and empties `activePolicies`.
    void shutDown();

Q_SIGNALS:
    // An outcome to tell in `area`; a problem when any part of it failed.
    void told(ActionArea area, const std::string& message);
    void toldProblem(ActionArea area, const std::string& message);

private:
    // Creates the rule store when it is missing; it stays missing when the table cannot be
    // made, and the next call tries again.
    void ensureCPULimitStore();
    void tellActivity(const std::string& message, bool problem);

    std::shared_ptr<ProcessPolicyEngine> engine_;
    std::shared_ptr<Database> db_;
    std::shared_ptr<AuditLog> audit_;
    AppClock& clock_;
};

} // namespace orvane
