#include "OrvaneApp/Model/Cleanup/UserUnitStop.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneMetrics/System/Tool.hpp"

namespace orvane {

namespace {

// The user's start-up services are the unit files of the user's service manager here; the
// ones about to move are stopped first, so nothing keeps running from a file in quarantine.
bool isUserUnit(const std::string& path, const std::string& home) {
    const std::string folder = PathUtil::join(home, ".config/systemd/user") + "/";
    if (!path.starts_with(folder)) {
        return false;
    }
    const std::string name = path.substr(folder.size());
    // A unit name that the service manager could take for an option or a pattern is left
    // alone; its file still moves.
    const bool plain =
        !name.empty() && name.front() != '-' && name.find_first_of("/*?[\\") == std::string::npos;
    return plain && (name.ends_with(".service") || name.ends_with(".timer") ||
                     name.ends_with(".socket") || name.ends_with(".path"));
}

} // namespace

void stopUserUnitsToMove(const std::vector<DryRunEntry>& plan, const std::string& home,
                         const StartupItemController::Runner& serviceManager, AuditLog& audit) {
    for (const auto& entry : plan) {
        if (!std::holds_alternative<DryRunActions::WouldQuarantine>(entry.action) ||
            !isUserUnit(entry.path, home)) {
            continue;
        }
        const std::string unit = PathUtil::lastComponent(entry.path);
        std::optional<std::int32_t> status;
        if (serviceManager) {
            status = serviceManager({"--user", "stop", unit});
        } else if (auto ran = Tool::run("/bin/systemctl", {"--user", "stop", unit}, 10)) {
            status = ran->status;
        }
        audit.record({.actor = AuditActor::user,
                      .action = "launch-item-stop",
                      .target = entry.path,
                      .outcome = status == 0 ? AuditOutcome::succeeded : AuditOutcome::failed,
                      .detail = "systemctl --user stop " + unit + ": " +
                                (status ? "exit " + std::to_string(*status)
                                        : std::string("could not be started"))});
    }
}

} // namespace orvane
