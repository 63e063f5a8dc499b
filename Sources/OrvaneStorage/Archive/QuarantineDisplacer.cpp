/*
 * Makes a function that moves the object at one path into the quarantine. It examines the path
 * without following a link, builds a single target with an authorization for just that target, and
 * turns the outcome into the answer: nothing when the object was quarantined, otherwise the reason
 * as text. The clock is asked on each call, not when the function is made.
 */
#include "OrvaneStorage/Archive/QuarantineDisplacer.hpp"

#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"

#include <sys/stat.h>

namespace orvane::ZrkArchive {

Displace quarantineDisplacer(CleanupExecutor& executor, Clock clock) {
    return [&executor,
            clock = std::move(clock)](const std::string& path) -> std::optional<std::string> {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) {
            return "it could not be examined.";
        }
        ActionTarget target;
        target.id = "archive-replace:" + path;
        target.path = path;
        target.identity = FileIdentity::of(status);
        // Replacing it was the user's own choice for this item.
        target.individuallyConfirmed = true;
        // `st_blocks` counts units of 512 bytes whatever the block size of the file system: 8
        // blocks are 4096 bytes.
        target.allocatedSize = static_cast<std::int64_t>(status.st_blocks) * 512;
        target.estimatedReclaimable = target.allocatedSize;
        const std::vector<ActionTarget> targets{target};
        const UserAuthorization authorization(CleanupExecutor::scopeForQuarantine(targets), false,
                                              clock());
        const CleanupBatchResult batch = executor.quarantine(targets, authorization);
        // With no result there is no front() to look at, so the summary is the only reason to
        // give.
        if (batch.results.empty()) {
            return batch.summary;
        }
        const CleanupOutcome& outcome = batch.results.front().outcome;
        if (std::holds_alternative<CleanupOutcomes::Quarantined>(outcome)) {
            return std::nullopt;
        }
        if (const auto* refused = std::get_if<CleanupOutcomes::Refused>(&outcome)) {
            return refused->refusal.message;
        }
        if (const auto* failed = std::get_if<CleanupOutcomes::Failed>(&outcome)) {
            return failed->reason;
        }
        if (const auto* skipped = std::get_if<CleanupOutcomes::Skipped>(&outcome)) {
            return skipped->reason;
        }
        return batch.summary;
    };
}

} // namespace orvane::ZrkArchive
