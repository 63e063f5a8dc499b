#include "OrvaneApp/Model/AppModel.hpp"

namespace orvane {

// The per-application CPU limits are filled in by their own change.
void AppModel::enforceCPULimits(const SystemSnapshot& /*snapshot*/) {}

} // namespace orvane
