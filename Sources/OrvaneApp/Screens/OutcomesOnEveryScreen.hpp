#pragma once
// The same model state behind the renders that show each outcome on the screen that asked:
// a removal and an archive asked for on Disk, a put-back on the Quarantine screen, a
// compression and a removal on Clean up, and one on Apps.

#include <string>

namespace orvane {
class AppModel;
}

namespace orvane::screens {

void tellOutcomesOnEveryScreen(AppModel& model, const std::string& home);

} // namespace orvane::screens
