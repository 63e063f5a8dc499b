#include "OrvaneMetrics/Policies/ProcessIdentityCheck.hpp"
#include "OrvaneMetrics/Policies/ProcessPolicyEngine.hpp"
#include "OrvaneMetrics/Policies/ProtectedProcessPolicy.hpp"
#include "Platform/TerminalForeground.hpp"
#include "Platform/ThreadName.hpp"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <fmt/format.h>

namespace orvane {

using Result = platform::ProcessHandle::Result;

namespace {

// A pass decides as of this much later than it runs and the thread wakes this much before a
// change is due, so that a wake-up a little early or late never needs a second pass for the
// same change; it stands for a timer's leeway.
constexpr double decisionLeeway = 0.002;
// Between two passes at least this long, whatever is due.
constexpr double shortestSleep = 0.001;
// At the longest between two passes while a throttle lasts, so that an exit is noticed.
constexpr double longestSleep = 1;
// How long the answer to which app is in front is kept.
constexpr auto frontAnswerKept = std::chrono::seconds(1);

std::chrono::steady_clock::duration seconds(double value) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(value));
}

// Seconds from the phase `phase` (of a period of `period`) to the next moment a process of run
// fraction `fraction` is to be stopped or continued: the end of its running part, or the start
// of the next period; none for a process that always runs.
std::optional<double> untilNextChange(double phase, double period, double fraction) {
    if (!(period > 0) || !std::isfinite(phase)) {
        return std::nullopt;
    }
    if (!(fraction < 1)) {
        return std::nullopt;
    }
    const double runningPart = fraction * period;
    return phase < runningPart ? runningPart - phase : period - phase;
}

} // namespace

void ProcessPolicyEngine::startTimerIfNeeded() {
    std::lock_guard guard(lock_);
    // A new entry or fraction moves the next change: no wait, so the thread passes at once.
    timerActive_ = true;
    timerInterval_ = {};
    if (!timerThread_.joinable()) {
        timerThread_ = std::jthread([this](std::stop_token stop) { timerLoop(stop); });
    }
    timerWake_.notify_all();
}

void ProcessPolicyEngine::stopTimer() {
    std::lock_guard guard(lock_);
    timerActive_ = false;
    timerWake_.notify_all();
}

void ProcessPolicyEngine::timerLoop(std::stop_token stop) {
    platform::setCurrentThreadName("orvane.throttle");
    std::unique_lock guard(lock_);
    while (!stop.stop_requested()) {
        if (!timerActive_) {
            timerWake_.wait(guard, stop, [this] { return timerActive_; });
            continue;
        }
        tick();
        // Asleep until the next stop or continue is due: a process costs two wake-ups per
        // period, not one every tenth of it.
        timerWake_.wait_for(guard, stop, timerInterval_, [this] {
            return timerInterval_ == std::chrono::steady_clock::duration::zero() || !timerActive_;
        });
    }
}

void ProcessPolicyEngine::tick() {
    std::lock_guard guard(lock_);
    const auto now = Date::now();
    const double period = config_.throttlePeriod;
    // Only a manual throttle gives way to the app in front, so only then is the desktop asked.
    const bool anyManual = std::any_of(entries_.begin(), entries_.end(), [](const auto& entry) {
        return entry.second.policy.kind == PolicyKind::throttle && !entry.second.policy.ruleKey;
    });
    const auto steadyNow = std::chrono::steady_clock::now();
    if (!anyManual) {
        frontCachePID_.reset();
        frontCacheAt_.reset();
    } else if (!frontCacheAt_ || steadyNow - *frontCacheAt_ > frontAnswerKept) {
        frontCachePID_ = frontmost_();
        frontCacheAt_ = steadyNow;
    }
    // A failed signal is tried again soon, as the next tick of a steady timer would.
    const double retry = std::max(period / 10, 0.01);
    double sleep = longestSleep;
    bool removed = false;
    for (auto it = entries_.begin(); it != entries_.end();) {
        auto& [key, tracked] = *it;
        const auto& policy = tracked.policy;
        if (policy.kind != PolicyKind::throttle) {
            ++it;
            continue;
        }
        // The handle is bound to the verified process: its exit is the only "gone".
        if (!tracked.handle || tracked.handle->hasExited()) {
            audit_->record({.actor = AuditActor::system,
                            .action = "policy-throttle",
                            .target = target(policy),
                            .outcome = AuditOutcome::reverted,
                            .detail = "Process exited"});
            stoppedByUs_.erase(key);
            it = entries_.erase(it);
            removed = true;
            continue;
        }
        if (policy.expiresAt && now >= *policy.expiresAt) {
            const auto sent = tracked.handle->sendSignal(SIGCONT);
            if (sent == Result::failed) {
                sleep = std::min(sleep, retry); // rather than leave it stopped
                ++it;
                continue;
            }
            audit_->record({.actor = AuditActor::system,
                            .action = "policy-throttle",
                            .target = target(policy),
                            .outcome = AuditOutcome::reverted,
                            .detail = "Expired automatically"});
            stoppedByUs_.erase(key);
            it = entries_.erase(it);
            removed = true;
            continue;
        }
        const bool inFront = frontCachePID_ && *frontCachePID_ == policy.pid && !policy.ruleKey;
        const double fraction = policy.runFraction.value_or(1);
        const double phase = std::fmod(now.secondsSince(policy.appliedAt) + decisionLeeway, period);
        // The terminal is asked only when nothing else lets the process run.
        const bool shouldRun =
            inFront || phase / period < fraction || platform::isTerminalForeground(policy.pid);
        bool settled = true;
        if (shouldRun) {
            if (stoppedByUs_.contains(key)) {
                if (tracked.handle->sendSignal(SIGCONT) != Result::failed) {
                    stoppedByUs_.erase(key);
                } else {
                    settled = false;
                }
            }
        } else if (!stoppedByUs_.contains(key)) {
            if (tracked.handle->sendSignal(SIGSTOP) == Result::done) {
                stoppedByUs_.insert(key);
            } else {
                settled = false;
            }
        }
        if (!settled) {
            sleep = std::min(sleep, retry);
        } else if (const auto until = untilNextChange(phase, period, fraction)) {
            sleep = std::min(sleep, *until + decisionLeeway / 2);
        } else if (!(period > 0) || !std::isfinite(phase)) {
            sleep = std::min(sleep, retry);
        }
        if (policy.expiresAt) {
            sleep = std::min(sleep, std::max(policy.expiresAt->secondsSince(now), 0.0));
        }
        ++it;
    }
    if (removed) {
        persist();
    }
    const bool anyThrottle = std::any_of(entries_.begin(), entries_.end(), [](const auto& entry) {
        return entry.second.policy.kind == PolicyKind::throttle;
    });
    if (!anyThrottle) {
        timerActive_ = false;
    }
    // How long nothing is due: the wait before the next pass.
    timerInterval_ = seconds(std::max(sleep, shortestSleep));
}

bool ProcessPolicyEngine::applyLimit(const ProcessSample& process, double runFraction,
                                     const std::string& ruleKey, const ProtectionContext& context) {
    std::unique_lock guard(lock_);
    const bool allowSystem = config_.allowSystemBinaries;
    const auto key = scope(PolicyKind::throttle, process.identity);
    std::optional<ActivePolicy> existing;
    bool existingAlive = false;
    if (auto it = entries_.find(key); it != entries_.end()) {
        existing = it->second.policy;
        existingAlive = it->second.handle && !it->second.handle->hasExited();
    }
    guard.unlock();
    if (runFraction >= 1) {
        if (existing && existing->ruleKey) {
            clear(*existing, AuditActor::system, "CPU limit: under the limit, running freely");
        }
        return true;
    }
    if (const auto exemption = limitExemption(process)) {
        if (existing && existing->ruleKey) {
            clear(*existing, AuditActor::system, "CPU limit: not applied: " + *exemption);
        }
        guard.lock();
        const bool first = exemptionsAudited_.insert(key).second;
        guard.unlock();
        if (first) {
            audit_->record(
                {.actor = AuditActor::system,
                 .action = "cpu-limit",
                 .target = process.name + " " + process.identity.key(),
                 .outcome = AuditOutcome::refused,
                 .detail = fmt::format("rule {}: not applied: {}", ruleKey, *exemption)});
        }
        return false;
    }
    guard.lock();
    exemptionsAudited_.erase(key);
    guard.unlock();
    if (!ProtectedProcessPolicy::evaluate(process, context, false, allowSystem).isAllowed()) {
        return false;
    }
    // A tracked entry keeps the handle opened on its verified identity; only a new one is
    // opened (and verified) here.
    std::optional<platform::ProcessHandle> handle;
    if (!existing) {
        handle = openVerifiedProcess(process.identity);
        if (!handle) {
            return false;
        }
    } else if (!existingAlive) {
        return false;
    }
    const auto targetText = process.name + " " + process.identity.key();
    if (!existing) {
        try {
            audit_->recordOrThrow(
                {.actor = AuditActor::system,
                 .action = "cpu-limit",
                 .target = targetText,
                 .outcome = AuditOutcome::started,
                 .detail = fmt::format("rule {}, run share {:.0f} % (approximate)", ruleKey,
                                       runFraction * 100)});
        } catch (const std::exception&) {
            return false;
        }
    }
    guard.lock();
    auto it = entries_.find(key);
    if (it != entries_.end() && !it->second.policy.ruleKey) {
        return false;
    }
    const double clamped = std::isnan(runFraction) ? 0.05 : std::clamp(runFraction, 0.05, 0.95);
    const bool isNew = it == entries_.end();
    if (isNew && !handle) {
        // Its entry ended between the two looks; the next snapshot starts it again.
        return false;
    }
    bool recordChanged = isNew;
    bool fractionChanged = isNew;
    if (isNew) {
        ActivePolicy policy{process.identity.pid,
                            process.identity.startTime,
                            process.name,
                            PolicyKind::throttle,
                            Date::now(),
                            std::nullopt,
                            clamped,
                            std::nullopt,
                            ruleKey};
        it = entries_.emplace(key, Tracked{policy, std::move(handle)}).first;
    } else {
        auto& policy = it->second.policy;
        fractionChanged = policy.runFraction != clamped;
        recordChanged = policy.ruleKey != ruleKey || policy.expiresAt.has_value();
        policy.runFraction = clamped;
        policy.ruleKey = ruleKey;
        policy.expiresAt.reset();
    }
    // The state file is for whoever continues the process when this owner is gone, which needs
    // only its identity: a new fraction of the same rule, as every snapshot brings, is not
    // written.
    if (recordChanged && !persist()) {
        if (isNew) {
            entries_.erase(it);
            persist();
            audit_->record(
                {.actor = AuditActor::system,
                 .action = "cpu-limit",
                 .target = targetText,
                 .outcome = AuditOutcome::failed,
                 .detail = "The policy state file could not be written; nothing was changed"});
            return false;
        }
    }
    if (fractionChanged) {
        startTimerIfNeeded();
    }
    return true;
}

std::optional<std::string> ProcessPolicyEngine::limitExemption(const ProcessSample& process) {
    if (platform::isTerminalForeground(process.identity.pid)) {
        return "it is the foreground job of a terminal, which job control keeps running so "
               "that the terminal does not freeze";
    }
    return std::nullopt;
}

std::optional<std::string>
ProcessPolicyEngine::limitRefusal(const ProcessSample& process,
                                  const ProtectionContext& context) const {
    if (auto exemption = limitExemption(process)) {
        return exemption;
    }
    return ProtectedProcessPolicy::evaluate(process, context, false,
                                            configuration().allowSystemBinaries)
        .reason();
}

void ProcessPolicyEngine::releaseLimits(const std::set<std::string>& notIn) {
    std::lock_guard guard(lock_);
    for (const auto& policy : activePolicies()) {
        if (policy.ruleKey && !notIn.contains(policy.id())) {
            clear(policy, AuditActor::system, "CPU limit removed or no longer applicable");
        }
    }
}

} // namespace orvane
