#include "OrvaneApp/Model/AppModel.hpp"

namespace orvane {

// The storage side is opened by its own change.
void AppModel::startStorage() {}

} // namespace orvane
