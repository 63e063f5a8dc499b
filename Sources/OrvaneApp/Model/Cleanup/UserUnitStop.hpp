#pragma once

#include "OrvaneCore/Stores/AuditLog.hpp"
#include "OrvaneMetrics/SystemHealth/StartupItemController.hpp"
#include "OrvaneStorage/Quarantine/DryRunEntry.hpp"

#include <string>
#include <vector>

namespace orvane {

// Stops, through the user's service manager (`serviceManager`; empty: systemctl itself), each
// of the user's own unit files in `home`'s ".config/systemd/user" that the dry run `plan` says
// will move, so that nothing keeps running from a file in the quarantine. Each stop is
// audited; a unit that cannot be stopped is moved all the same. Blocks while systemctl runs.
void stopUserUnitsToMove(const std::vector<DryRunEntry>& plan, const std::string& home,
                         const StartupItemController::Runner& serviceManager, AuditLog& audit);

} // namespace orvane
