#include "OrvaneCore/Text/LetterCase.hpp"
#include "OrvaneMetrics/Policies/PolicyReverter.hpp"
#include "OrvaneMetrics/Policies/PolicyStateFile.hpp"
#include "OrvaneMetrics/Policies/ProcessPolicyEngine.hpp"
#include "OrvaneMetrics/ProcessSampler/ProcessTable.hpp"

#include <algorithm>
#include <cctype>
#include <csignal>
#include <fmt/format.h>
#include <unistd.h>

namespace orvane {
namespace {

// The older shared file has no owner lock; its owner is taken for alive when it runs under
// the product's process name.
bool sharedFileOwnerLives(std::int32_t owner) {
    if (owner == ::getpid() || ::kill(owner, 0) != 0) {
        return false;
    }
    auto process = ProcessTable::lookup(owner);
    if (!process) {
        return false;
    }
    const auto name = lowercased(process->command);
    return name.find("orvane") != std::string::npos || name.find("kestrin") != std::string::npos;
}

} // namespace

std::int64_t ProcessPolicyEngine::recoverFromPreviousRun() {
    std::int64_t reverted = 0;
    for (const auto& path : PolicyStateFile::all(dataRoot_)) {
        if (path == statePath_) {
            continue;
        }
        const bool shared = path.filename() == "active-policies.json";
        const auto lockPath = PolicyStateFile::lockPath(path);
        // Holding the lock both proves the owner is gone and keeps a watchdog or another
        // recovery from working on the same file at once.
        std::optional<PolicyOwnerLock> lock;
        if (!shared) {
            lock = PolicyOwnerLock::tryAcquire(lockPath);
            if (!lock) {
                continue;
            }
        }
        const auto file = PolicyStateFile::load(path);
        if (!file) {
            // Its owner removed it meanwhile; so goes the lock file just obtained.
            std::error_code missing;
            if (lock && !std::filesystem::exists(path, missing) && !missing) {
                lock->removeFile();
            }
            continue;
        }
        if (shared && sharedFileOwnerLives(file->ownerPID)) {
            continue;
        }
        std::int64_t count = 0;
        for (const auto& entry : file->entries) {
            if (PolicyReverter::revertEntry(entry.pid, entry.startTime,
                                            std::string(rawValue(entry.kind)))) {
                ++count;
            }
        }
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        if (lock) {
            lock->removeFile();
        }
        if (!file->entries.empty()) {
            audit_->record(
                {.actor = AuditActor::system,
                 .action = "policy-recovery",
                 .target = "all",
                 .outcome = AuditOutcome::reverted,
                 .detail = fmt::format("{} of {} leftover policies reverted after an unclean exit",
                                       count, file->entries.size())});
        }
        reverted += count;
    }
    for (const auto& orphan : PolicyStateFile::orphanLocks(dataRoot_)) {
        // Held means an owner is about to write its state file: leave it.
        if (const auto lock = PolicyOwnerLock::tryAcquire(orphan)) {
            std::error_code missing;
            const auto state = orphan.parent_path() / orphan.stem();
            if (!std::filesystem::exists(state, missing) && !missing) {
                lock->removeFile();
            }
        }
    }
    return reverted;
}

} // namespace orvane
