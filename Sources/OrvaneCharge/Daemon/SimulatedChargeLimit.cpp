/*
 * Plays a charge limit against the shared store, whose fields script both the state and the
 * failures. Calls that change something are logged before their outcome is decided, so failed
 * attempts appear in the list too.
 */
#include "OrvaneCharge/Daemon/SimulatedChargeLimit.hpp"

#include <string>

namespace orvane {

bool SimulatedChargeLimit::isMCLCurrentlyEnabled(std::optional<ChargeLimitError>& error) {
    error = store_->stateError;
    return store_->enabled;
}

std::int64_t SimulatedChargeLimit::getMCLLimitWithError(std::optional<ChargeLimitError>& error) {
    error = store_->limitError;
    return error ? 0 : store_->limit;
}

bool SimulatedChargeLimit::setMCLLimit(std::uint8_t limit, std::optional<ChargeLimitError>& error) {
    store_->calls.push_back("set " + std::to_string(limit));
    if (store_->setError) {
        error = store_->setError;
        return false;
    }
    // Reports success with limit and enabled as they were, so a caller finds out only by reading
    // the state back.
    if (store_->setLeavesOff) {
        return true;
    }
    store_->limit = limit;
    // With a separate enable operation, a set stores the limit but turns nothing on; enableMCL has
    // to follow.
    if (!store_->hasEnable) {
        store_->enabled = true;
    }
    return true;
}

bool SimulatedChargeLimit::disableMCL(std::optional<ChargeLimitError>& error) {
    store_->calls.push_back("disable");
    if (store_->disableError) {
        error = store_->disableError;
        return false;
    }
    store_->enabled = false;
    return true;
}

bool SimulatedChargeLimit::enableMCL(std::optional<ChargeLimitError>& error) {
    store_->calls.push_back("enable");
    if (store_->setLeavesOff) {
        return true;
    }
    store_->enabled = true;
    error.reset();
    return true;
}

} // namespace orvane
