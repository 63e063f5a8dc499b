/*
 * Applies, records and takes back background, nice and throttle policies on other processes. A
 * request passes `precheck`, writes a started line to the audit log, then takes `lock_`, tracks
 * the process in `entries_` and records the outcome. For background and throttle, `persist` must
 * put the entry in the state file before the process is touched, and it also sees to the watchdog.
 * `startThrottle` pauses nothing itself; it leaves that to the timer. `clear` and `emergencyReset`
 * undo policies through `revertProcess` and then persist what is left, and `shutdown` resets
 * before it ends the watchdog.
 */
#include "OrvaneMetrics/Policies/ProcessPolicyEngine.hpp"

#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneMetrics/Policies/PolicyStateFile.hpp"
#include "OrvaneMetrics/Policies/ProcessIdentityCheck.hpp"
#include "OrvaneMetrics/Policies/ProtectedProcessPolicy.hpp"
#include "Platform/ProcessScheduling.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fmt/format.h>
#include <unistd.h>

namespace orvane {
namespace {

// `strerror` may reuse its buffer on a later call, so the text is copied into a string at once.
std::string errnoMessage(int error) {
    return std::strerror(error);
}

} // namespace

// The cycle length and the 30 minutes are plain text here, while the engine takes its time limit
// from `maxThrottleDuration`. Whoever changes the configured values must change both texts too.
const std::string ProcessPolicyEngine::throttlingLimitations =
    "Experimental. Kestrin pauses the process for part of every ≈0.2 s cycle (SIGSTOP) and "
    "resumes it (SIGCONT). This is an approximate duty cycle, not a CPU cap: the real CPU share "
    "varies, child processes are not included, and the process sees wall-clock time jump. Apps "
    "that keep network connections, play media, hold locks shared with other processes or are "
    "being debugged can stutter, time out or deadlock. The app in front and anything playing "
    "audio are never throttled, throttling stops automatically after 30 minutes, when Kestrin "
    "quits, and — through a small watchdog process — even if Kestrin crashes. Use \"Revert all\" "
    "to resume everything at once.";

// Differs from the text above only in what it says about the app in front, so an edit to a shared
// sentence belongs in both strings.
const std::string ProcessPolicyEngine::throttlingLimitationsWithoutFront =
    "Experimental. Kestrin pauses the process for part of every ≈0.2 s cycle (SIGSTOP) and "
    "resumes it (SIGCONT). This is an approximate duty cycle, not a CPU cap: the real CPU share "
    "varies, child processes are not included, and the process sees wall-clock time jump. Apps "
    "that keep network connections, play media, hold locks shared with other processes or are "
    "being debugged can stutter, time out or deadlock. Anything playing audio is never "
    "throttled; the app in front cannot be known in this session, so it is throttled like any "
    "other. Throttling stops automatically after 30 minutes, when Kestrin quits, and — through "
    "a small watchdog process — even if Kestrin crashes. Use \"Revert all\" to resume "
    "everything at once.";

const std::string& ProcessPolicyEngine::throttlingLimitationsFor(bool frontKnowable) {
    return frontKnowable ? throttlingLimitations : throttlingLimitationsWithoutFront;
}

// The state path is derived from this process's pid, which keeps engines in different processes
// apart. An empty `frontmost` falls back to `ProtectionContext::frontmostApplicationPID`, so the
// stored lookup is callable either way.
ProcessPolicyEngine::ProcessPolicyEngine(const AppPaths& paths, std::shared_ptr<AuditLog> audit,
                                         Configuration configuration, FrontmostLookup frontmost,
                                         std::optional<std::filesystem::path> watchdogExecutable)
    : config_(configuration), dataRoot_(paths.root),
      statePath_(PolicyStateFile::path(paths.root, ::getpid())), audit_(std::move(audit)),
      watchdogExecutable_(std::move(watchdogExecutable)),
      frontmost_(frontmost ? std::move(frontmost)
                           : FrontmostLookup(&ProtectionContext::frontmostApplicationPID)) {}

ProcessPolicyEngine::~ProcessPolicyEngine() {
    stopTimer();
    // Assigning an empty `jthread` requests a stop and joins the old thread. This has to happen
    // before `lock_` is taken: ticks need that lock, so joining while holding it could wait
    // forever.
    timerThread_ = {};
    std::lock_guard guard(lock_);
    // `stoppedByUs_` holds only keys; the handle to signal sits in `entries_`, so a key without an
    // entry or a handle is passed over.
    for (const auto& key : stoppedByUs_) {
        if (auto it = entries_.find(key); it != entries_.end() && it->second.handle) {
            it->second.handle->sendSignal(SIGCONT);
        }
    }
    stoppedByUs_.clear();
}

std::string ProcessPolicyEngine::scope(PolicyKind kind, const ProcessIdentity& identity) {
    return policyScope(kind, identity);
}

// Gives the same "name key" form that the requests build from their sample, so the audit lines of
// one process match from start to revert.
std::string ProcessPolicyEngine::target(const ActivePolicy& policy) {
    return policy.name + " " + policy.identity().key();
}

ProcessPolicyEngine::Configuration ProcessPolicyEngine::configuration() const {
    std::lock_guard guard(lock_);
    return config_;
}

void ProcessPolicyEngine::update(const Configuration& configuration) {
    std::lock_guard guard(lock_);
    // True only for a change from on to off. Saving on over on, or off over off, stores the
    // configuration and leaves running throttles alone.
    const bool turnedOff =
        config_.experimentalThrottlingEnabled && !configuration.experimentalThrottlingEnabled;
    config_ = configuration;
    if (!turnedOff) {
        return;
    }
    // The loop runs over the copy that `activePolicies` returns, so `clear` can erase from
    // `entries_` meanwhile. Both calls take `lock_` again, which works because it is recursive.
    for (const auto& policy : activePolicies()) {
        if (policy.kind == PolicyKind::throttle) {
            clear(policy, AuditActor::system, "Experimental throttling was turned off");
        }
    }
}

std::vector<ActivePolicy> ProcessPolicyEngine::activePolicies() const {
    std::vector<ActivePolicy> list;
    {
        // The lock covers only the copying; sorting works on the private list and needs no lock.
        std::lock_guard guard(lock_);
        for (const auto& [key, tracked] : entries_) {
            list.push_back(tracked.policy);
        }
    }
    // The map yields entries in key order, and the stable sort keeps that order for equal times,
    // so the list does not reshuffle between calls.
    std::stable_sort(list.begin(), list.end(),
                     [](const auto& a, const auto& b) { return a.appliedAt < b.appliedAt; });
    return list;
}

// The caller must hold `lock_`, since `entries_` and `ownerLock_` are used here without taking it.
// The whole list is rewritten each time: with three entries of which one is not reversible, two
// are written.
bool ProcessPolicyEngine::persist() {
    PolicyStateFile file;
    file.ownerPID = ::getpid();
    for (const auto& [key, tracked] : entries_) {
        if (isReversible(tracked.policy.kind)) {
            file.entries.push_back(tracked.policy);
        }
    }
    std::stable_sort(file.entries.begin(), file.entries.end(),
                     [](const auto& a, const auto& b) { return a.appliedAt < b.appliedAt; });
    if (file.entries.empty()) {
        // Removing a file that does not exist is no error, so failure paths can call this even
        // when nothing was ever written.
        std::error_code ignored;
        std::filesystem::remove(statePath_, ignored);
        // The lock lives as long as the file it guards, so an orderly end leaves neither.
        if (ownerLock_) {
            ownerLock_->removeFile();
            ownerLock_.reset();
        }
        return true;
    }
    try {
        std::filesystem::create_directories(dataRoot_);
        // The owner lock is taken for the first write and then kept across later ones, until the
        // list becomes empty.
        if (!ownerLock_) {
            ownerLock_ = PolicyOwnerLock::tryAcquire(PolicyStateFile::lockPath(statePath_));
        }
        // Without the lock a reader would take the file for a dead owner's and revert the
        // policies of this live one; the caller applies nothing and tries again later.
        if (!ownerLock_) {
            return false;
        }
        file.write(statePath_);
    } catch (const std::exception&) {
        // A standard exception from creating the directory, locking or writing becomes false, so
        // the caller can roll back its entry and report the failure.
        return false;
    }
    // Comes after the write because the watchdog is started with the path of this file. Its result
    // is not passed on: the return value speaks only for the file.
    ensureWatchdog();
    return true;
}

// Checks the confirmation, then the protection rules, then that the process still exists. The
// first check that fails is audited as refused and thrown, before anything has been changed. The
// confirmation is tied to a scope built from kind and identity, so one given for background does
// not serve for nice, nor for another process.
void ProcessPolicyEngine::precheck(PolicyKind kind, const ProcessSample& process,
                                   const UserAuthorization& authorization,
                                   const ProtectionContext& context) {
    const auto action = "policy-" + std::string(rawValue(kind));
    const auto target = process.name + " " + process.identity.key();
    if (!authorization.isValid(scope(kind, process.identity), UserAuthorization::maximumAge,
                               Date::now())) {
        audit_->record({.actor = AuditActor::user,
                        .action = action,
                        .target = target,
                        .outcome = AuditOutcome::refused,
                        .detail = "Missing, mismatched or stale confirmation"});
        throw PolicyFailure(PolicyFailure::Reason::notAuthorized);
    }
    // `configuration` holds the lock only while it copies. The precheck as a whole runs without
    // `lock_`, so its findings can be outdated by the time the request acts.
    const bool allowSystem = configuration().allowSystemBinaries;
    const auto decision = ProtectedProcessPolicy::evaluate(
        process, context, kind == PolicyKind::throttle, allowSystem);
    if (!decision.isAllowed()) {
        audit_->record({.actor = AuditActor::user,
                        .action = action,
                        .target = target,
                        .outcome = AuditOutcome::refused,
                        .detail = *decision.reason()});
        throw PolicyFailure(PolicyFailure::Reason::protectedProcess, *decision.reason());
    }
    // The handle is dropped right away, as this only asks whether the process is still there. The
    // requests obtain their own handle under the lock.
    if (!openVerifiedProcess(process.identity)) {
        audit_->record({.actor = AuditActor::user,
                        .action = action,
                        .target = target,
                        .outcome = AuditOutcome::refused,
                        .detail = "Process no longer exists (or the pid was reused)"});
        throw PolicyFailure(PolicyFailure::Reason::processGone);
    }
}

void ProcessPolicyEngine::applyBackground(const ProcessSample& process,
                                          const UserAuthorization& authorization,
                                          const ProtectionContext& context) {
    precheck(PolicyKind::background, process, authorization, context);
    const auto suggested = authorization.suggestedByAssistant();
    const auto targetText = process.name + " " + process.identity.key();
    // Throws when the line cannot be written, which ends the request before any entry or priority
    // has changed. Later outcomes use `record`, because by then the action has already been
    // decided.
    audit_->recordOrThrow({.actor = AuditActor::user,
                           .action = "policy-background",
                           .target = targetText,
                           .outcome = AuditOutcome::started,
                           .suggestedByAssistant = suggested});
    std::lock_guard guard(lock_);
    ActivePolicy policy{process.identity.pid, process.identity.startTime,
                        process.name,         PolicyKind::background,
                        Date::now(),          std::nullopt,
                        std::nullopt,         std::nullopt,
                        std::nullopt};
    const auto key = policy.id();
    // Takes an earlier entry out together with its handle, so that it can be put back if this
    // request fails.
    auto previous = entries_.extract(key);
    entries_[key] = Tracked{policy, openVerifiedProcess(process.identity)};
    std::string failure;
    // Each step runs only if the one before it worked: a handle on the live process, then the file
    // on disk, then the band. Were the band entered first, a crash before the write would leave
    // the process in it with no record to undo it by.
    if (!entries_[key].handle) {
        failure = errnoMessage(ESRCH);
    } else if (!persist()) {
        failure = "The policy state file could not be written; nothing was changed";
    } else if (const int error = platform::enterBackgroundBand(process.identity.pid); error != 0) {
        failure = errnoMessage(error);
        platform::leaveBackgroundBand(process.identity.pid);
    }
    if (failure.empty()) {
        audit_->record({.actor = AuditActor::user,
                        .action = "policy-background",
                        .target = targetText,
                        .outcome = AuditOutcome::succeeded,
                        .detail = "Reversible; cleared automatically when Kestrin quits",
                        .suggestedByAssistant = suggested});
        return;
    }
    entries_.erase(key);
    if (previous) {
        entries_.insert(std::move(previous));
    }
    // Brings the file back in line with the map. If no reversible entry is left, this deletes the
    // file and gives up the owner lock.
    persist();
    audit_->record({.actor = AuditActor::user,
                    .action = "policy-background",
                    .target = targetText,
                    .outcome = AuditOutcome::failed,
                    .detail = failure});
    throw PolicyFailure(PolicyFailure::Reason::systemError, failure);
}

void ProcessPolicyEngine::applyNice(const ProcessSample& process, std::int32_t value,
                                    bool acknowledgeIrreversible,
                                    const UserAuthorization& authorization,
                                    const ProtectionContext& context) {
    // The acknowledgement and the range are checked before `precheck`, so a request refused here
    // leaves no audit line.
    if (!acknowledgeIrreversible) {
        throw PolicyFailure(PolicyFailure::Reason::irreversibleNotAcknowledged);
    }
    // Both ends are included: 1 and 20 pass, 0 and 21 are refused.
    if (value < 1 || value > 20) {
        throw PolicyFailure(PolicyFailure::Reason::invalidParameter, PolicyFailure::niceRange);
    }
    precheck(PolicyKind::nice, process, authorization, context);
    const auto suggested = authorization.suggestedByAssistant();
    const auto targetText = process.name + " " + process.identity.key();
    audit_->recordOrThrow({.actor = AuditActor::user,
                           .action = "policy-nice",
                           .target = targetText,
                           .outcome = AuditOutcome::started,
                           .detail = fmt::format("nice {}", value),
                           .suggestedByAssistant = suggested});
    std::lock_guard guard(lock_);
    auto handle = openVerifiedProcess(process.identity);
    // A process that vanished since the precheck is reported as `ESRCH`, so that it shares the
    // failure path of a refused priority change.
    const int error = handle ? platform::raiseNiceValue(process.identity.pid, value) : ESRCH;
    if (error != 0) {
        audit_->record({.actor = AuditActor::user,
                        .action = "policy-nice",
                        .target = targetText,
                        .outcome = AuditOutcome::failed,
                        .detail = errnoMessage(error)});
        throw PolicyFailure(PolicyFailure::Reason::systemError, errnoMessage(error));
    }
    ActivePolicy policy{process.identity.pid, process.identity.startTime,
                        process.name,         PolicyKind::nice,
                        Date::now(),          std::nullopt,
                        std::nullopt,         value,
                        std::nullopt};
    const auto key = policy.id();
    // Tracked only once the value has been raised, so a failure needs no rollback. There is no
    // `persist` here, unlike in the other two requests, because the change cannot be taken back by
    // whoever reads the file.
    entries_[key] = Tracked{policy, std::move(handle)};
    audit_->record({.actor = AuditActor::user,
                    .action = "policy-nice",
                    .target = targetText,
                    .outcome = AuditOutcome::succeeded,
                    .detail = fmt::format(
                        "nice {}; cannot be undone without administrator rights, ends when the "
                        "process exits",
                        value),
                    .suggestedByAssistant = suggested});
}

void ProcessPolicyEngine::startThrottle(const ProcessSample& process, double runFraction,
                                        const UserAuthorization& authorization,
                                        const ProtectionContext& context) {
    const auto config = configuration();
    if (!config.experimentalThrottlingEnabled) {
        throw PolicyFailure(PolicyFailure::Reason::experimentalDisabled);
    }
    // Written as a negated range so that NaN is refused too: both comparisons are false for it,
    // while `runFraction < 0.1 || runFraction > 0.9` would let it through. The ends 0.1 and 0.9
    // are accepted.
    if (!(runFraction >= 0.1 && runFraction <= 0.9)) {
        throw PolicyFailure(PolicyFailure::Reason::invalidParameter,
                            PolicyFailure::runFractionRange);
    }
    precheck(PolicyKind::throttle, process, authorization, context);
    const auto suggested = authorization.suggestedByAssistant();
    const auto targetText = process.name + " " + process.identity.key();
    audit_->recordOrThrow({.actor = AuditActor::user,
                           .action = "policy-throttle",
                           .target = targetText,
                           .outcome = AuditOutcome::started,
                           .detail = fmt::format("run fraction {:.2f} (approximate)", runFraction),
                           .suggestedByAssistant = suggested});
    std::lock_guard guard(lock_);
    // One reading serves as both start and base of the expiry, so they differ by exactly the
    // configured duration. With `maxThrottleDuration` at 1800, the policy expires 1800 seconds
    // after `appliedAt`.
    const auto now = Date::now();
    ActivePolicy policy{process.identity.pid,
                        process.identity.startTime,
                        process.name,
                        PolicyKind::throttle,
                        now,
                        now.addingSeconds(config_.maxThrottleDuration),
                        runFraction,
                        std::nullopt,
                        std::nullopt};
    const auto key = policy.id();
    // Throttling a process again replaces its entry, which brings a new fraction and a new expiry.
    // The handle moves over from the old entry, as it was already opened for this process; only a
    // first throttle opens one.
    auto previous = entries_.extract(key);
    auto handle =
        previous ? std::move(previous.mapped().handle) : openVerifiedProcess(process.identity);
    if (!handle) {
        // The old entry, if there was one, has left the map, so the file has to be written again
        // to match.
        persist();
        audit_->record({.actor = AuditActor::user,
                        .action = "policy-throttle",
                        .target = targetText,
                        .outcome = AuditOutcome::failed,
                        .detail = errnoMessage(ESRCH)});
        throw PolicyFailure(PolicyFailure::Reason::systemError, errnoMessage(ESRCH));
    }
    entries_[key] = Tracked{policy, std::move(handle)};
    if (!persist()) {
        // Nothing may be stopped without a record that lets someone continue it.
        revertProcess(entries_[key], nullptr);
        // The entry owns the handle that the continue signal goes through, so it may be erased
        // only after `revertProcess`. A process throttled before this request could be in its
        // paused phase at this point.
        entries_.erase(key);
        stoppedByUs_.erase(key);
        persist();
        const std::string failure =
            "The policy state file could not be written; nothing was changed";
        audit_->record({.actor = AuditActor::user,
                        .action = "policy-throttle",
                        .target = targetText,
                        .outcome = AuditOutcome::failed,
                        .detail = failure});
        throw PolicyFailure(PolicyFailure::Reason::systemError, failure);
    }
    // Only reached with the entry on disk, so a pause by the timer has a record behind it.
    startTimerIfNeeded();
    audit_->record({.actor = AuditActor::user,
                    .action = "policy-throttle",
                    .target = targetText,
                    .outcome = AuditOutcome::succeeded,
                    .detail = "Approximate duty cycle; auto-expires " +
                              Format::duration(config_.maxThrottleDuration) + " from now",
                    .suggestedByAssistant = suggested});
}

// Undoes the effect on the process but leaves `entries_`, `stoppedByUs_` and the file to the
// caller. `reasonSuffix` may be null; otherwise a remark on the result is appended to the text it
// points to.
bool ProcessPolicyEngine::revertProcess(Tracked& tracked, std::string* reasonSuffix) {
    const auto& policy = tracked.policy;
    // A missing handle counts as gone, just like a process that has exited.
    const bool alive = tracked.handle && !tracked.handle->hasExited();
    switch (policy.kind) {
    case PolicyKind::throttle:
        if (alive) {
            // Sent whether or not the process is paused right now, as a running one simply carries
            // on. Only `failed` gives false; the other results count as done.
            return tracked.handle->sendSignal(SIGCONT) != platform::ProcessHandle::Result::failed;
        }
        return true;
    case PolicyKind::background:
        if (!alive) {
            if (reasonSuffix) {
                *reasonSuffix += " (process already gone)";
            }
            return true;
        }
        // This call goes by pid and not through the handle, so the check above matters: the pid of
        // a process that has gone may belong to another one by now.
        if (const int error = platform::leaveBackgroundBand(policy.pid); error != 0) {
            if (reasonSuffix) {
                *reasonSuffix += " (restore failed: " + errnoMessage(error) + ")";
            }
            return false;
        }
        return true;
    case PolicyKind::nice:
        // Nothing is changed for nice. The result is still true, because trying again would not
        // help.
        if (reasonSuffix) {
            *reasonSuffix += " (nice cannot be lowered without administrator rights; it ends when "
                             "the process exits)";
        }
        return true;
    }
    // Reached only by a kind outside the cases above, for which there is nothing to undo.
    return true;
}

// Only the id of `policy` is used to find the entry, so a copy from an earlier `activePolicies`
// call will do. If the entry has gone meanwhile, nothing happens and nothing is audited, which
// makes a second call harmless.
void ProcessPolicyEngine::clear(const ActivePolicy& policy, AuditActor actor,
                                const std::string& reason) {
    std::lock_guard guard(lock_);
    auto it = entries_.find(policy.id());
    if (it == entries_.end()) {
        return;
    }
    std::string detail = reason;
    revertProcess(it->second, &detail);
    // Copied before the erase, since the audit line below needs it once the entry is gone. It
    // describes the policy as tracked, which may be newer than the caller's copy.
    const auto stored = it->second.policy;
    stoppedByUs_.erase(it->first);
    entries_.erase(it);
    persist();
    audit_->record({.actor = actor,
                    .action = "policy-" + std::string(rawValue(stored.kind)),
                    .target = target(stored),
                    .outcome = AuditOutcome::reverted,
                    .detail = detail});
}

void ProcessPolicyEngine::emergencyReset() {
    stopTimer();
    std::lock_guard guard(lock_);
    std::int64_t reverted = 0;
    for (auto it = entries_.begin(); it != entries_.end();) {
        // Nice entries stay listed, because their processes keep the raised value after the reset.
        if (it->second.policy.kind == PolicyKind::nice) {
            ++it;
            continue;
        }
        revertProcess(it->second, nullptr);
        ++reverted;
        // `erase` returns the next element, which is why the loop header has no increment.
        it = entries_.erase(it);
    }
    stoppedByUs_.clear();
    persist();
    // With two throttles, one background and one nice policy, the count is 3 and the nice one
    // remains. With nothing to revert no line is written, so ending an idle engine stays out of
    // the audit log.
    if (reverted > 0) {
        audit_->record({.actor = AuditActor::system,
                        .action = "policy-emergency-reset",
                        .target = "all",
                        .outcome = AuditOutcome::reverted,
                        .detail = fmt::format("{} policies reverted", reverted)});
    }
}

void ProcessPolicyEngine::shutdown() {
    // Must come before the watchdog is ended, so that it is still there to act if this process
    // dies during the reset.
    emergencyReset();
    std::optional<platform::ChildProcess> watchdog;
    {
        std::lock_guard guard(lock_);
        watchdog = std::move(watchdog_);
        // A moved-from optional still holds a value, so it has to be emptied explicitly for the
        // engine to count as having no watchdog.
        watchdog_.reset();
    }
    // Done outside the lock, so that a wait of up to five seconds does not hold up other callers.
    if (watchdog && watchdog->isRunning()) {
        watchdog->terminate();
        watchdog->waitFor(std::chrono::seconds(5));
    }
}

bool ProcessPolicyEngine::startWatchdog(const std::filesystem::path& executable) {
    std::lock_guard guard(lock_);
    if (watchdog_ && watchdog_->isRunning()) {
        return true;
    }
    // `access` with `X_OK` also succeeds for a directory that may be searched, hence the second
    // test for a regular file.
    if (::access(executable.c_str(), X_OK) != 0 || !std::filesystem::is_regular_file(executable)) {
        return false;
    }
    platform::LaunchOptions options;
    options.standardInput = platform::Redirection::nullDevice();
    options.standardOutput = platform::Redirection::nullDevice();
    options.standardError = platform::Redirection::nullDevice();
    try {
        // The watchdog receives the state file's path and this process's pid as its two arguments,
        // in that order.
        watchdog_.emplace(executable,
                          std::vector<std::string>{statePath_.string(), std::to_string(::getpid())},
                          options);
    } catch (const std::exception&) {
        return false;
    }
    // Remembered only after a successful launch, so that `ensureWatchdog` can later start the same
    // program again.
    watchdogExecutable_ = executable;
    return true;
}

// Runs on each successful `persist` with entries, so a watchdog that has died is replaced at the
// next such write. It calls `startWatchdog` with `lock_` already held, which again relies on the
// lock being recursive.
bool ProcessPolicyEngine::ensureWatchdog() {
    std::lock_guard guard(lock_);
    if (watchdog_ && watchdog_->isRunning()) {
        return true;
    }
    return watchdogExecutable_ && startWatchdog(*watchdogExecutable_);
}

bool ProcessPolicyEngine::isWatchdogRunning() {
    std::lock_guard guard(lock_);
    return watchdog_ && watchdog_->isRunning();
}

} // namespace orvane
