#include "OrvaneApp/Model/AppModel.hpp"

namespace orvane {

// The scheduled scan and the junk notification read the storage side's state; they come with it.
void AppModel::housekeeping(const SystemSnapshot& /*snapshot*/) {}

} // namespace orvane
