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

void ProcessPolicyEngine::startTimerIfNeeded() {
    std::lock_guard guard(lock_);
    if (timerActive_) {
        return;
    }
    const double seconds = std::max(config_.throttlePeriod / 10, 0.01);
    timerInterval_ = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(std::isfinite(seconds) ? seconds : 0.01));
    timerActive_ = true;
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
    auto next = std::chrono::steady_clock::now();
    while (!stop.stop_requested()) {
        if (!timerActive_) {
            timerWake_.wait(guard, stop, [this] { return timerActive_; });
            next = std::chrono::steady_clock::now();
            continue;
        }
        tick();
        next += timerInterval_;
        const auto now = std::chrono::steady_clock::now();
        if (next < now) {
            next = now;
        }
        timerWake_.wait_until(guard, stop, next, [] { return false; });
    }
}

void ProcessPolicyEngine::tick() {
    std::lock_guard guard(lock_);
    const auto now = Date::now();
    const double period = config_.throttlePeriod;
    const auto steadyNow = std::chrono::steady_clock::now();
    if (!frontCacheAt_ || steadyNow - *frontCacheAt_ > std::chrono::seconds(1)) {
        frontCachePID_ = frontmost_();
        frontCacheAt_ = steadyNow;
    }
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
                ++it; // try again next tick rather than leave it stopped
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
        const double phase = std::fmod(now.secondsSince(policy.appliedAt), period);
        const bool shouldRun = inFront || phase / period < policy.runFraction.value_or(1) ||
                               platform::isTerminalForeground(policy.pid);
        if (shouldRun) {
            if (stoppedByUs_.contains(key) &&
                tracked.handle->sendSignal(SIGCONT) != Result::failed) {
                stoppedByUs_.erase(key);
            }
        } else if (!stoppedByUs_.contains(key)) {
            if (tracked.handle->sendSignal(SIGSTOP) == Result::done) {
                stoppedByUs_.insert(key);
            }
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
}

bool ProcessPolicyEngine::applyLimit(const ProcessSample& process, double runFraction,
                                     const std::string& ruleKey, const ProtectionContext& context) {
    std::unique_lock guard(lock_);
    const bool allowSystem = config_.allowSystemBinaries;
    const auto key = scope(PolicyKind::throttle, process.identity);
    std::optional<ActivePolicy> existing;
    if (auto it = entries_.find(key); it != entries_.end()) {
        existing = it->second.policy;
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
    auto handle = openVerifiedProcess(process.identity);
    if (!handle) {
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
        it->second.policy.runFraction = clamped;
        it->second.policy.ruleKey = ruleKey;
        it->second.policy.expiresAt.reset();
    }
    if (!persist()) {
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
    startTimerIfNeeded();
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
