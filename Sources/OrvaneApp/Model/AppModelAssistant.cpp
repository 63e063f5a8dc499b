#include "OrvaneApp/Model/AppModel.hpp"

namespace orvane {

// The assistant side is started by its own change.
void AppModel::startAssistant() {}

} // namespace orvane
