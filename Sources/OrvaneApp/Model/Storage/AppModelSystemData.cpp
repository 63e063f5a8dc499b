// The System Data scan, through the system helper.

#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/Quarantine/QuarantineModel.hpp"
#include "OrvaneApp/Model/SystemHelper/SystemHelperText.hpp"
#include "OrvaneApp/Model/SystemHelper/UserHelperRun.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneStorage/SystemHelper/SystemHelperService.hpp"
#include "OrvaneStorage/SystemQuarantine/SystemQuarantine.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace orvane {

namespace {

template <typename T> std::optional<T> decoded(const std::string& bytes) {
    try {
        return JSONValue::parse(bytes).decode<T>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

void AppModel::scanSystemData(bool asAdministrator) {
    if (storage_.systemScanRunning) {
        return;
    }
    mutateStorage([](StorageState& state) { state.systemScanRunning = true; });
    // The scan as the user is only a walk that the next start does again: quitting stops it
    // rather than waiting for it. One as administrator goes through the service or pkexec.
    const TaskHandle task = addTask();
    quarantine_->askSysHelper(
        [asAdministrator, stop = task.token(),
         systemRoot = services_.systemRoot](const SysHelperClient& client) {
            const std::vector<std::string> arguments{"scan"};
            return asAdministrator ? client.run(arguments, true)
                                   : runHelperAsUser(client, arguments, systemRoot, stop);
        },
        [this, asAdministrator](HelperOutcome outcome) {
            if (const auto* failure = std::get_if<HelperFailure>(&outcome)) {
                // The scan follows the helper's state check, not a request of the user's: its
                // failure goes to the log, not to the "last action" every screen greets with.
                services_.audit->record({.actor = AuditActor::system,
                                         .action = "system-data-scan",
                                         .target = "System Data areas",
                                         .outcome = AuditOutcome::failed,
                                         .detail = failure->message});
                mutateStorage([](StorageState& state) { state.systemScanRunning = false; });
                return;
            }
            auto items =
                decoded<std::vector<SystemData::Item>>(std::get<HelperReply>(outcome).bytes);
            if (!items) {
                // Like a failure, an unreadable answer is logged rather than greeted with.
                services_.audit->record({.actor = AuditActor::system,
                                         .action = "system-data-scan",
                                         .target = "System Data areas",
                                         .outcome = AuditOutcome::failed,
                                         .detail = SystemHelperText::unreadableScan});
                mutateStorage([](StorageState& state) { state.systemScanRunning = false; });
                return;
            }
            const std::size_t count = items->size();
            mutateStorage([&items, asAdministrator](StorageState& state) {
                state.systemItems = std::move(*items);
                state.systemScannedAsAdmin = asAdministrator;
                state.forceNextProposalRefresh = true;
            });
            services_.audit->record(
                {.actor = AuditActor::user,
                 .action = "system-data-scan",
                 .target = "System Data areas",
                 .outcome = AuditOutcome::succeeded,
                 .detail = SystemHelperText::scanDetail(count, asAdministrator)});
            refreshProposals(false);
            mutateStorage([](StorageState& state) { state.systemScanRunning = false; });
        });
}

} // namespace orvane
