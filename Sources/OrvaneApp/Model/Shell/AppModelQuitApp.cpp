#include "OrvaneApp/Model/Cleanup/ProcessSignal.hpp"
#include "OrvaneApp/Model/Live/LiveModel.hpp"
#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/AppModelServices.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"

#include <csignal>
#include <set>

namespace orvane {

void AppModel::quitApp(const std::string& name, ActionArea area) {
    // Desktop applications here are the processes that belong to an installed application (a
    // desktop entry, a flatpak, a snap); the others show no window that could be asked to
    // close.
    std::vector<const ProcessSample*> members;
    for (const auto& process : live_->snapshot().processes) {
        if ((process.appName == name || process.name == name) &&
            (process.bundleID || process.bundlePath)) {
            members.push_back(&process);
        }
    }
    if (members.empty()) {
        outcomes_->tellProblem(
            area, name + " has no app that can be asked to quit; see Activity for its processes.");
        return;
    }
    std::set<std::int32_t> memberPIDs;
    std::optional<std::string> applicationID;
    for (const auto* member : members) {
        memberPIDs.insert(member->identity.pid);
        if (!applicationID && member->bundleID) {
            applicationID = member->bundleID;
        }
    }
    bool accepted = false;
    std::string detail;
    if (applicationID && services_.askApplicationToQuit &&
        services_.askApplicationToQuit(*applicationID)) {
        accepted = true;
        detail = "asked " + *applicationID + " over the session bus";
    } else {
        // Its helpers follow their main process; signalled together, they could leave it
        // waiting on a helper that is already gone.
        for (const auto* member : members) {
            if (memberPIDs.contains(member->parentPID)) {
                continue;
            }
            if (signalOwnProcess(member->identity, SIGTERM) == SignalOutcome::delivered) {
                accepted = true;
                detail += (detail.empty() ? "SIGTERM to pid " : ", ") +
                          std::to_string(member->identity.pid);
            }
        }
    }
    services_.audit->record({.actor = AuditActor::user,
                             .action = "quit-app",
                             .target = name,
                             .outcome = accepted ? AuditOutcome::succeeded : AuditOutcome::failed,
                             .detail = detail});
    outcomes_->tellOutcome(area,
                           accepted ? "Asked " + name + " to quit."
                                    : name + " did not accept the request to quit.",
                           {}, accepted ? OutcomeKind::done : OutcomeKind::notDone);
}

} // namespace orvane
