#pragma once

#include "OrvaneCharge/Daemon/ChargeLimitClient.hpp"

#include <memory>

namespace orvane {

// A built-in charge limit that lives in memory, for the tests and the self-test. The
// shared `Store` outlives the client, so a test can look at it and change it between calls.
class SimulatedChargeLimit : public ChargeLimitClient {
public:
    struct Store {
        bool supported = true;
        bool enabled = false;
        std::int64_t limit = 0;
        // Absent: the optional operation is missing; a list is returned as it is.
        std::optional<std::vector<std::int64_t>> offered = std::vector<std::int64_t>{};
        bool hasEnable = true;
        bool hasRequiredOperations = true;
        // Errors the next calls report (each stays until cleared).
        std::optional<ChargeLimitError> stateError;
        std::optional<ChargeLimitError> limitError;
        std::optional<ChargeLimitError> setError;
        std::optional<ChargeLimitError> disableError;
        // A set keeps the old value and leaves the limit off (a system that ignores it).
        bool setLeavesOff = false;
        // Calls that change something, in order ("set 80", "enable", "disable").
        std::vector<std::string> calls;
    };

    explicit SimulatedChargeLimit(std::shared_ptr<Store> store) : store_(std::move(store)) {}

    bool respondsToRequiredOperations() const override { return store_->hasRequiredOperations; }
    bool isMCLSupported() override { return store_->supported; }
    bool isMCLCurrentlyEnabled(std::optional<ChargeLimitError>& error) override;
    std::int64_t getMCLLimitWithError(std::optional<ChargeLimitError>& error) override;
    bool setMCLLimit(std::uint8_t limit, std::optional<ChargeLimitError>& error) override;
    bool disableMCL(std::optional<ChargeLimitError>& error) override;
    bool respondsToAvailableChargeLimits() const override { return store_->offered.has_value(); }
    std::optional<std::vector<std::int64_t>> availableChargeLimitsWithError() override {
        return store_->offered;
    }
    bool respondsToEnableMCL() const override { return store_->hasEnable; }
    bool enableMCL(std::optional<ChargeLimitError>& error) override;

private:
    std::shared_ptr<Store> store_;
};

} // namespace orvane
