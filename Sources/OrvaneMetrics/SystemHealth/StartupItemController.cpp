/*
 * Turns one start-up item on or off for the user and leaves an audit record of the attempt.
 * setEnabled works in a fixed order: confirmation, ownership, label, a "started" entry, the change
 * itself, then "succeeded" or "failed". A session entry goes to switchSessionEntry, which changes
 * a desktop file through AutostartSwitch; other items go through run_, which wraps systemctl
 * unless the caller supplied a runner. Both routes end in the same audit log, and a switch that
 * fails reaches the caller as a Failure.
 */
#include "OrvaneMetrics/SystemHealth/StartupItemController.hpp"

#include "OrvaneMetrics/System/Tool.hpp"
#include "OrvaneMetrics/SystemHealth/StartupItems.hpp"
#include "Platform/AutostartSwitch.hpp"
#include "Platform/HomeFolder.hpp"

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
               // The lambda takes unsigned char because isalnum is undefined for negative values,
               // which bytes above 127 would give as a plain signed char.
               return std::isalnum(c) != 0 || c == '.' || c == '_' || c == '-';
           });
}

StartupItemController::Runner defaultRunner() {
    return [](const std::vector<std::string>& arguments) -> std::optional<std::int32_t> {
        auto result = Tool::run(systemctlPath, arguments, 10);
        // Absent is kept apart from a non-zero status, so setEnabled can record "n.a" where there
        // is no exit status to show.
        if (!result) {
            return std::nullopt;
        }
        return result->status;
    };
}

namespace fs = std::filesystem;

// The session's autostart folders of a domain.
std::vector<fs::path> autostartFolders(StartupScope domain, const std::string& home,
                                       const fs::path& root) {
    std::vector<fs::path> result;
    for (auto& folder : StartupItems::folders(domain, home, root)) {
        // The domain's folder list also holds systemd unit folders, where a desktop entry would
        // have no effect, so they are filtered out by their last path part.
        if (folder.filename() == "autostart") {
            result.push_back(std::move(folder));
        }
    }
    return result;
}

} // namespace

StartupItemController::StartupItemController(std::shared_ptr<AuditLog> audit, std::uint32_t uid,
                                             Runner runner, Clock clock, std::string home,
                                             fs::path root)
    : audit_(std::move(audit)), uid_(uid), run_(runner ? std::move(runner) : defaultRunner()),
      clock_(std::move(clock)), home_(home.empty() ? platform::homeFolder() : std::move(home)),
      root_(std::move(root)) {}

// Works out a pair of paths for one file name: the user's copy, which takes the change, and the
// system entry it stands over, if there is one. The item supplies one path and the folders of the
// other scope supply the other. For an item at /etc/xdg/autostart/sync.desktop the copy is
// .config/autostart/sync.desktop in the home folder. Returns nothing on success, otherwise the
// reason.
std::optional<std::string>
StartupItemController::switchSessionEntry(bool enable, const StartupItem& item) const {
    // The session matches a user's entry to the system's by file name, so the copy must keep this
    // name exactly or both would start.
    const std::string name = fs::path(item.plistPath).filename().string();
    std::optional<std::string> userCopy;
    std::optional<std::string> systemEntry;
    if (item.domain == StartupScope::userAgent) {
        userCopy = item.plistPath;
    } else {
        systemEntry = item.plistPath;
    }
    if (!userCopy) {
        const auto folders = autostartFolders(StartupScope::userAgent, home_, root_);
        if (folders.empty()) {
            return "this user has no autostart folder";
        }
        userCopy = (folders.front() / name).string();
    }
    // Reached with no system entry when the item is the user's own. Finding none is fine: the
    // entry then exists in the user's folder alone, and setHidden is told so by an absent path.
    if (!systemEntry) {
        for (const auto& folder : autostartFolders(StartupScope::globalAgent, home_, root_)) {
            std::error_code error;
            if (fs::is_regular_file(folder / name, error)) {
                systemEntry = (folder / name).string();
                break;
            }
        }
    }
    try {
        // The flag is inverted because the file records "hidden": enabling passes false, disabling
        // passes true.
        platform::AutostartSwitch::setHidden(*userCopy, systemEntry, !enable);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return std::nullopt;
}

// The confirmation must have been issued for exactly this string. Since it holds direction and
// label, a confirmation for "launch-item:disable:backup.timer" does not let the same unit be
// enabled.
std::string StartupItemController::scope(const StartupItem& item, bool enable) {
    return std::string("launch-item:") + (enable ? "enable" : "disable") + ":" + item.label;
}

void StartupItemController::setEnabled(bool enable, const StartupItem& item,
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
    // Checked first, so an unconfirmed request learns nothing about whether the item could be
    // managed and leaves a "refused" entry.
    if (!authorization.isValid(scope(item, enable), UserAuthorization::maximumAge, clock_())) {
        refuse("Missing or stale confirmation");
        throw Failure(Failure::Kind::notAuthorized,
                      "This change needs a fresh confirmation; nothing was changed.");
    }
    if (!item.isManageable()) {
        refuse("Only the user's own start-up items can be managed");
        throw Failure(Failure::Kind::notManageable,
                      "Only your own services (~/.config/systemd/user) and start-up entries can "
                      "be managed; " +
                          std::string(rawValue(item.domain)) +
                          " items need administrator rights and are left alone.");
    }
    // Applies to session entries too, although they never reach systemctl, so a desktop file with
    // a blank in its name is also turned down here.
    if (!isPlainLabel(item.label)) {
        throw Failure(Failure::Kind::notManageable,
                      "Unusual label; refusing to pass it to systemctl.");
    }
    // Must stay ahead of both routes below: a change is then never made without a trace, and a
    // "started" entry with no outcome after it points to a switch that was cut short.
    audit_->recordOrThrow({.actor = AuditActor::user,
                           .action = action,
                           .target = item.label,
                           .outcome = AuditOutcome::started,
                           .detail = item.plistPath,
                           .suggestedByAssistant = authorization.suggestedByAssistant()});

    if (item.isSessionEntry()) {
        // The returned text is set between a colon and a full stop in the message, so reasons are
        // written without a closing stop.
        if (const auto problem = switchSessionEntry(enable, item)) {
            audit_->record({.actor = AuditActor::user,
                            .action = action,
                            .target = item.label,
                            .outcome = AuditOutcome::failed,
                            .detail = *problem});
            throw Failure(Failure::Kind::commandFailed, "The start-up entry was not switched " +
                                                            std::string(enable ? "on" : "off") +
                                                            ": " + *problem + ".");
        }
        audit_->record({.actor = AuditActor::user,
                        .action = action,
                        .target = item.label,
                        .outcome = AuditOutcome::succeeded,
                        .detail = "Revert with the opposite action; only your copy in the "
                                  "autostart folder was changed",
                        .suggestedByAssistant = authorization.suggestedByAssistant()});
        // Leaving here keeps session entries away from systemctl, which knows units and not
        // desktop files.
        return;
    }

    // The user's own manager: the "gui/<uid>" domain of the original is this user's
    // service manager here.
    auto status = run_({"--user", verb, item.label});
    // No status and a non-zero status both count as failure. Throwing here also means the unit is
    // not started or stopped when its persistent state could not be set.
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
    // Success here speaks for the enable or disable alone; a unit that was enabled but did not
    // start is still recorded this way.
    audit_->record({.actor = AuditActor::user,
                    .action = action,
                    .target = item.label,
                    .outcome = AuditOutcome::succeeded,
                    .detail = "Revert with the opposite action; the unit file was not modified",
                    .suggestedByAssistant = authorization.suggestedByAssistant()});
}

} // namespace orvane
