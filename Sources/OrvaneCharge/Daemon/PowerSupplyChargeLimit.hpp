#pragma once

#include "OrvaneCharge/Daemon/ChargeLimitClient.hpp"

#include <filesystem>
#include <memory>

namespace orvane {

// The built-in charge limit of this platform: the battery's charge thresholds in the
// kernel's power-supply class. The limit is "charge_control_end_threshold" (100 means off);
// where the battery also has "charge_control_start_threshold", charging resumes three
// points below the limit, and 0 (no start threshold) goes with the limit off. The kernel
// takes whole percentages, so 50, 55, ... 100 are offered. Errors carry the domain
// "errno" and the error number.
class PowerSupplyChargeLimit : public ChargeLimitClient {
public:
    // The client of the battery under `root`, absent when it has no end threshold.
    static std::unique_ptr<ChargeLimitClient> open(const std::filesystem::path& root);

    explicit PowerSupplyChargeLimit(const std::filesystem::path& batteryFolder);

    bool isMCLSupported() override;
    bool isMCLCurrentlyEnabled(std::optional<ChargeLimitError>& error) override;
    std::int64_t getMCLLimitWithError(std::optional<ChargeLimitError>& error) override;
    bool setMCLLimit(std::uint8_t limit, std::optional<ChargeLimitError>& error) override;
    bool disableMCL(std::optional<ChargeLimitError>& error) override;
    bool respondsToAvailableChargeLimits() const override { return true; }
    std::optional<std::vector<std::int64_t>> availableChargeLimitsWithError() override;
    bool respondsToEnableMCL() const override { return false; }
    bool enableMCL(std::optional<ChargeLimitError>& error) override;

private:
    // Writes both thresholds in the order the kernel accepts (start stays below end).
    bool setThresholds(std::int64_t end, std::int64_t start,
                       std::optional<ChargeLimitError>& error);

    std::filesystem::path end_;
    std::filesystem::path start_;
};

} // namespace orvane
