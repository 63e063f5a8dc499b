#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// What a call of the built-in charge limit reports when it fails: where the error comes
// from and its number.
struct ChargeLimitError {
    std::string domain;
    long code = 0;
};

// The system's built-in charge limit as one client with eight operations: the six every
// client has (it is made only when it has them) and two optional ones, asked for before
// each use. Backed here by the kernel's battery thresholds (PowerSupplyChargeLimit); a
// simulated one serves the tests and the self-test.
class ChargeLimitClient {
public:
    virtual ~ChargeLimitClient() = default;

    // Whether the six required operations are all there; a client without them is unused.
    virtual bool respondsToRequiredOperations() const { return true; }

    virtual bool isMCLSupported() = 0;
    virtual bool isMCLCurrentlyEnabled(std::optional<ChargeLimitError>& error) = 0;
    virtual std::int64_t getMCLLimitWithError(std::optional<ChargeLimitError>& error) = 0;
    virtual bool setMCLLimit(std::uint8_t limit, std::optional<ChargeLimitError>& error) = 0;
    virtual bool disableMCL(std::optional<ChargeLimitError>& error) = 0;

    virtual bool respondsToAvailableChargeLimits() const = 0;
    // The offered limits, as given; absent when the answer is no list.
    virtual std::optional<std::vector<std::int64_t>> availableChargeLimitsWithError() = 0;
    virtual bool respondsToEnableMCL() const = 0;
    virtual bool enableMCL(std::optional<ChargeLimitError>& error) = 0;
};

} // namespace orvane
