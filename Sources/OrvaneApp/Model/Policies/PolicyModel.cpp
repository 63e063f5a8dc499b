#include "OrvaneApp/Model/Policies/PolicyModel.hpp"

#include "OrvaneApp/Model/Activity/PolicyFailureText.hpp"
#include "OrvaneApp/Model/Shell/AppClock.hpp"
#include "OrvaneCore/Stores/UserAuthorization.hpp"

#include <unistd.h>
#include <utility>

namespace orvane {

namespace {

// Earlier than any clock reads, so that the first enforcement pass reads the rules.
constexpr Date rulesNeverRead{-62'135'596'800.0};

// The freshness of a policy confirmation is checked by the policy engine against the
// system's clock, so the confirmation is stamped by that clock too.
UserAuthorization policyAuthorization(PolicyKind kind, const ProcessSample& process,
                                      bool suggestedByAssistant) {
    return UserAuthorization(ProcessPolicyEngine::scope(kind, process.identity),
                             suggestedByAssistant, Date::now());
}

} // namespace

PolicyModel::PolicyModel(std::shared_ptr<ProcessPolicyEngine> engine, std::shared_ptr<Database> db,
                         std::shared_ptr<AuditLog> audit, AppClock& clock)
    : engine_(std::move(engine)), db_(std::move(db)), audit_(std::move(audit)), clock_(clock) {
    cpuLimitsLoadedAt_ = rulesNeverRead;
    protection_.currentUID = ::getuid();
    protection_.selfPID = ::getpid();
}

PolicyModel::~PolicyModel() = default;

void PolicyModel::tellActivity(const std::string& message, bool problem) {
    if (problem) {
        Q_EMIT toldProblem(ActionArea::activity, message);
    } else {
        Q_EMIT told(ActionArea::activity, message);
    }
}

void PolicyModel::applyPolicy(PolicyKind kind, const ProcessSample& process, double runFraction,
                              bool suggestedByAssistant) {
    const auto authorization = policyAuthorization(kind, process, suggestedByAssistant);
    const bool watchdogMissing = !engine_->ensureWatchdog();
    // The facts of the latest snapshot: the engine checks them again when it acts, and the
    // app in front while the user clicks here is this one.
    const ProtectionContext context = protection_;
    std::string message;
    bool failed = false;
    try {
        std::string label;
        switch (kind) {
        case PolicyKind::background:
            engine_->applyBackground(process, authorization, context);
            label = "Background priority";
            break;
        case PolicyKind::throttle:
            engine_->startThrottle(process, runFraction, authorization, context);
            label = "CPU throttling";
            break;
        case PolicyKind::nice:
            engine_->applyNice(process, 10, true, authorization, context);
            label = "Lower priority (nice)";
            break;
        }
        message = label + " applied to " + process.name + ".";
    } catch (const PolicyFailure& failure) {
        message = orvane::describe(failure, process.name);
        failed = true;
    } catch (const std::exception& error) {
        message = "Could not change " + process.name + ": " + error.what();
        failed = true;
    }
    // The warning follows the result, so both stay in the one line the screens show; applied
    // without the watchdog's safety net is not all that was asked, as for a CPU limit.
    if (watchdogMissing) {
        message += std::string(" ") + watchdogWarning;
    }
    tellActivity(message, failed || watchdogMissing);
    followEngine();
}

void PolicyModel::clear(const ActivePolicy& policy) {
    engine_->clear(policy, AuditActor::user, "Cleared");
    followEngine();
}

void PolicyModel::revertAll(ActionArea area) {
    engine_->emergencyReset();
    followEngine();
    Q_EMIT told(area, allReverted);
}

const std::string& PolicyModel::throttlingLimitations() const {
    return ProcessPolicyEngine::throttlingLimitationsFor(protection_.frontmostKnowable);
}

void PolicyModel::recoverFromPreviousRun() {
    try {
        setRecoveredPolicies(engine_->recoverFromPreviousRun());
    } catch (const std::exception&) {
        // What could not be reverted stays in the state file for the watchdog and the next run.
        setRecoveredPolicies(0);
    }
}

void PolicyModel::followEngine() {
    setActivePolicies(engine_->activePolicies());
}

void PolicyModel::followProtection(const ProtectionContext& context) {
    setProtection(context);
}

void PolicyModel::configure(const ProcessPolicyEngine::Configuration& configuration,
                            bool throttlingAllowed) {
    engine_->update(configuration);
    if (!throttlingAllowed) {
        for (const auto& policy : engine_->activePolicies()) {
            if (policy.kind == PolicyKind::throttle) {
                engine_->clear(policy, AuditActor::system,
                               "Experimental throttling was turned off");
            }
        }
    }
    followEngine();
}

void PolicyModel::shutDown() {
    try {
        engine_->shutdown();
    } catch (const std::exception&) {
        // What could not be reverted stays in the state file for the watchdog and the next run.
    }
    setActivePolicies({});
}

} // namespace orvane
