/*
 * Reads the charge control state through runThenApply and hands it to the caller's callback, and
 * clears the uninstalling flag once a set time has passed.
 */
#include "OrvaneApp/Model/AppModel.hpp"
#include "OrvaneApp/Model/RunThenApply.hpp"

#include <utility>

namespace orvane {

void AppModel::probeChargeState(std::function<void(ChargeControlState)> then) {
    runThenApply(
        this, [manager = services_.chargeManager] { return manager->state(); },
        [then = std::move(then)](ChargeControlState state) { then(std::move(state)); });
}

void AppModel::endUninstallWindowLater() {
    clock_.schedule(uninstallWindow, this, [this] { setUninstalling(false); });
}

} // namespace orvane
