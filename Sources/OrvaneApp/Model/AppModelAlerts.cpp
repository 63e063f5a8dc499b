#include "OrvaneApp/Model/AppModel.hpp"

namespace orvane {

// The alert list and notifications are filled in by their own change.
void AppModel::refreshAlerts() {}
void AppModel::alertArrived(const SystemAlert& /*alert*/) {}

} // namespace orvane
