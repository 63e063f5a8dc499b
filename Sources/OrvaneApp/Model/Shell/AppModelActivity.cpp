// The Activity screen's own switches: per-process network measuring.

#include "OrvaneApp/Model/Shell/AppModel.hpp"
#include "OrvaneApp/Model/Shell/AppModelServices.hpp"

#include <exception>
#include <optional>
#include <string>

namespace orvane {

void AppModel::setPerProcessNetworkEnabled(bool on) {
    try {
        // Off is the key's absence, not a stored "0".
        services_.settingsStore->set(perProcessNetworkKey,
                                     on ? std::optional<std::string>("1") : std::nullopt);
    } catch (const std::exception&) {
        // The switch stays as the store has it; the engine is told what that is.
    }
    applyEngineConfiguration();
}

} // namespace orvane
