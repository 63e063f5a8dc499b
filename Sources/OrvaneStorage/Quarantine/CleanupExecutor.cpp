/*
 * Sets up the executor and holds its small shared pieces. Journal reads, confirmation scopes and
 * stored names are passed on to the classes that define them, so each rule has one home. The
 * remaining helpers supply a fresh identifier, the device of the quarantine folder and the path at
 * which a journalled item lies.
 */
#include "OrvaneStorage/Quarantine/CleanupExecutor.hpp"

#include "OrvaneStorage/Quarantine/ConfirmationScope.hpp"
#include "OrvaneStorage/Quarantine/QuarantineNames.hpp"
#include "Platform/RandomUUID.hpp"

#include <filesystem>
#include <sys/stat.h>

namespace orvane {

// Members are initialised in the order the class declares them, not in the order listed here.
// `fs_` and `journal_` read `options_` and `db_`, so they must stay declared after those two; the
// parameters have been moved from by then.
CleanupExecutor::CleanupExecutor(AppPaths paths, std::shared_ptr<Database> db,
                                 std::shared_ptr<const SafetyValidator> validator,
                                 std::shared_ptr<AuditLog> audit,
                                 std::shared_ptr<EmergencyStop> emergencyStop, Options options)
    : paths_(std::move(paths)), db_(std::move(db)), validator_(std::move(validator)),
      audit_(std::move(audit)), emergencyStop_(std::move(emergencyStop)),
      options_(std::move(options)), fs_(options_.calls), journal_(db_, options_.clock) {
    // An existing folder is no error, and missing parent folders are made as well.
    std::filesystem::create_directories(paths_.quarantine());
}

std::vector<QuarantinedItem>
CleanupExecutor::items(const std::vector<QuarantineState>& states) const {
    return journal_.items(states);
}

std::optional<QuarantinedItem> CleanupExecutor::item(std::int64_t id) const {
    return journal_.item(id);
}

std::int64_t CleanupExecutor::quarantinedBytes() const noexcept {
    return journal_.quarantinedBytes();
}

std::vector<QuarantinedItem> CleanupExecutor::expiredItems(double retentionDays, Date now) const {
    return journal_.expiredItems(retentionDays, now);
}

// The scope functions are static and depend on their arguments alone, so the text to confirm can
// be worked out without an executor.
std::string CleanupExecutor::scopeForQuarantine(const std::vector<ActionTarget>& targets) {
    return ConfirmationScope::forQuarantine(targets);
}

std::string CleanupExecutor::scopeForRestore(const std::vector<std::int64_t>& itemIDs) {
    return ConfirmationScope::forRestore(itemIDs);
}

std::string CleanupExecutor::scopeForPurge(const std::vector<std::int64_t>& itemIDs) {
    return ConfirmationScope::forPurge(itemIDs);
}

std::string CleanupExecutor::scopeForPermanentDelete(const ActionTarget& target) {
    return ConfirmationScope::forPermanentDelete(target);
}

std::string
CleanupExecutor::scopeForRestoreUnjournalled(const std::vector<std::string>& keys,
                                             const std::optional<std::string>& intoFolder) {
    return ConfirmationScope::forRestoreUnjournalled(keys, intoFolder);
}

std::string CleanupExecutor::scopeForPurgeUnjournalled(const std::vector<std::string>& keys) {
    return ConfirmationScope::forPurgeUnjournalled(keys);
}

// Taken by value and moved on, so the caller's own list is left as it was.
std::string CleanupExecutor::digest(std::vector<std::string> lines) {
    return ConfirmationScope::digest(std::move(lines));
}

std::string CleanupExecutor::storedName(std::int64_t rowID, std::string_view name) {
    return QuarantineNames::storedName(rowID, name);
}

std::string CleanupExecutor::newUUID() const {
    // A supplied generator takes precedence, which gives tests predictable names.
    if (options_.uuid) {
        return options_.uuid();
    }
    // Without random bytes the time keeps names apart well enough for one user.
    return platform::randomUUID().value_or(
        std::to_string(static_cast<std::uint64_t>(now().secondsSince1970 * 1e6)));
}

// A rename cannot cross file systems, and the device number tells them apart. Nothing is returned
// when the folder cannot be examined, so a caller must treat the device as unknown, not as
// different.
std::optional<std::int64_t> CleanupExecutor::quarantineDevice() const {
    struct stat status {};
    if (::stat(paths_.quarantine().c_str(), &status) != 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(status.st_dev);
}

// Joins quarantine folder, batch and stored name, so batch "B1" and name "n" give "B1/n" inside
// the quarantine. Both parts must be relative: joining an absolute path would discard the
// quarantine folder in front of it. The path is only composed here; nothing checks that the item
// exists.
std::string CleanupExecutor::storedPath(const QuarantinedItem& item) const {
    return (paths_.quarantine() / item.batchID / item.storedName).string();
}

} // namespace orvane
