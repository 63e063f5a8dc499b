// The System Data areas as the system helper measures them: one measurement at a time, each
// ending in the action log.

#include "OrvaneApp/Model/Index/IndexModel.hpp"
#include "OrvaneApp/Model/SystemHelper/SystemHelperText.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Stores/AuditLog.hpp"

#include <exception>
#include <utility>

namespace orvane {

namespace {

std::optional<std::vector<SystemData::Item>> decodedItems(const std::string& bytes) {
    try {
        return JSONValue::parse(bytes).decode<std::vector<SystemData::Item>>();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

void IndexModel::scanSystemData(bool asAdministrator) {
    if (systemScanRunning_) {
        return;
    }
    setSystemScanRunning(true);
    hooks_.systemHelperScan(asAdministrator, [this, asAdministrator](HelperOutcome outcome) {
        if (const auto* failure = std::get_if<HelperFailure>(&outcome)) {
            // The scan follows the helper's state check, not a request of the user's: its
            // failure goes to the log, not to the "last action" every screen greets with.
            audit_->record({.actor = AuditActor::system,
                            .action = "system-data-scan",
                            .target = "System Data areas",
                            .outcome = AuditOutcome::failed,
                            .detail = failure->message});
            setSystemScanRunning(false);
            return;
        }
        auto items = decodedItems(std::get<HelperReply>(outcome).bytes);
        if (!items) {
            // Like a failure, an unreadable answer is logged rather than greeted with.
            audit_->record({.actor = AuditActor::system,
                            .action = "system-data-scan",
                            .target = "System Data areas",
                            .outcome = AuditOutcome::failed,
                            .detail = SystemHelperText::unreadableScan});
            setSystemScanRunning(false);
            return;
        }
        const std::size_t count = items->size();
        setSystemItems(*items);
        setSystemScannedAsAdmin(asAdministrator);
        audit_->record({.actor = AuditActor::user,
                        .action = "system-data-scan",
                        .target = "System Data areas",
                        .outcome = AuditOutcome::succeeded,
                        .detail = SystemHelperText::scanDetail(count, asAdministrator)});
        Q_EMIT systemItemsMeasured();
        setSystemScanRunning(false);
    });
}

} // namespace orvane
