/*
 * Enables or disables a user's systemd unit after a fresh confirmation and leaves an audit trail.
 * A request passes the confirmation, domain and label checks in that order before any command
 * runs. A "started" entry is then written, systemctl changes the persistent state, and a failed or
 * succeeded entry closes the attempt. Refusals and failures reach the caller as exceptions.
 */
#include "OrvaneMetrics/SystemHealth/LaunchItemController.hpp"

#include "OrvaneMetrics/Sysctl/Tool.hpp"

#include <algorithm>
#include <cctype>

namespace orvane {
namespace {

constexpr const char* systemctlPath = "/bin/systemctl";

// Letters, digits, ".", "_", "-", and not empty: nothing a command line could take for an
// option, a path or a pattern (systemctl would expand "*" and "?" in unit names).
bool isPlainLabel(const std::string& label) {
    return !label.empty() && label.front() != '-' &&
           std::all_of(label.begin(), label.end(), [](unsigned char c) {
               return std::isalnum(c) != 0 || c == '.' || c == '_' || c == '-';
           });
}

// Allows systemctl ten seconds. Absent means that no status could be had; a run that timed out has
// a status other than 0, so the caller treats both as failure.
LaunchItemController::Runner defaultRunner() {
    return [](const std::vector<std::string>& arguments) -> std::optional<std::int32_t> {
        auto result = Tool::run(systemctlPath, arguments, 10);
        if (!result) {
            return std::nullopt;
        }
        return result->status;
    };
}

} // namespace

LaunchItemController::LaunchItemController(std::shared_ptr<AuditLog> audit, std::uint32_t uid,
                                           Runner runner, Clock clock)
    : audit_(std::move(audit)), uid_(uid), run_(runner ? std::move(runner) : defaultRunner()),
      clock_(std::move(clock)) {}

// The direction is part of the text, so enabling and disabling the same unit have different
// scopes: "launch-item:enable:sync.timer" is not "launch-item:disable:sync.timer".
std::string LaunchItemController::scope(const LaunchItem& item, bool enable) {
    return std::string("launch-item:") + (enable ? "enable" : "disable") + ":" + item.label;
}

void LaunchItemController::setEnabled(bool enable, const LaunchItem& item,
                                      const UserAuthorization& authorization) {
    const std::string action = enable ? "launch-item-enable" : "launch-item-disable";
    const std::string verb = enable ? "enable" : "disable";
    auto refuse = [&](const std::string& detail) {
        audit_->record({.actor = AuditActor::user,
                        .action = action,
                        .target = item.label,
                        .outcome = AuditOutcome::refused,
                        .detail = detail});
    };
    // The scope is rebuilt from the item and direction actually requested, so the confirmation is
    // checked against this very change.
    if (!authorization.isValid(scope(item, enable), UserAuthorization::maximumAge, clock_())) {
        refuse("Missing or stale confirmation");
        throw Failure(Failure::Kind::notAuthorized,
                      "This change needs a fresh confirmation; nothing was changed.");
    }
    if (item.domain != LaunchDomain::userAgent) {
        refuse("Only user-domain LaunchAgents can be managed");
        throw Failure(Failure::Kind::notManageable,
                      "Only agents in ~/.config/systemd/user can be managed; " +
                          std::string(rawValue(item.domain)) +
                          " items need administrator rights and are left alone.");
    }
    if (!isPlainLabel(item.label)) {
        throw Failure(Failure::Kind::notManageable,
                      "Unusual label; refusing to pass it to systemctl.");
    }
    // Written before the first command, so if recording throws, nothing has been changed yet.
    audit_->recordOrThrow({.actor = AuditActor::user,
                           .action = action,
                           .target = item.label,
                           .outcome = AuditOutcome::started,
                           .detail = item.plistPath,
                           .suggestedByAssistant = authorization.suggestedByAssistant()});

    // The user's own manager: the "gui/<uid>" domain of the original is this user's
    // service manager here.
    auto status = run_({"--user", verb, item.label});
    // The throw below also skips the start or stop, so a unit whose persistent state could not be
    // changed is left running or stopped as it was.
    if (!status || *status != 0) {
        audit_->record({.actor = AuditActor::user,
                        .action = action,
                        .target = item.label,
                        .outcome = AuditOutcome::failed,
                        .detail = "systemctl exit " +
                                  (status ? std::to_string(*status) : std::string("n.a"))});
        throw Failure(Failure::Kind::commandFailed, "systemctl " + verb + " failed");
    }
    // Start or stop it now; the persistent state above is what matters, so the outcome of
    // this second command is not checked.
    (void)run_({"--user", enable ? "start" : "stop", item.label});
    // Success here speaks for the persistent state only; the entry is the same whether or not the
    // unit started or stopped.
    audit_->record({.actor = AuditActor::user,
                    .action = action,
                    .target = item.label,
                    .outcome = AuditOutcome::succeeded,
                    .detail = "Revert with the opposite action; the unit file was not modified",
                    .suggestedByAssistant = authorization.suggestedByAssistant()});
}

} // namespace orvane
