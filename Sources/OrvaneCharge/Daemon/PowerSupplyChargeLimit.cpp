/*
 * Implements the built-in limit on the battery's end threshold and, where present, its start
 * threshold. The files hold the whole state, so each query reads them anew. The limit counts as on
 * while the end is below 100, so setting a lower value also turns it on. Setting and disabling
 * both go through setThresholds, which picks the order of the writes.
 */
#include "OrvaneCharge/Daemon/PowerSupplyChargeLimit.hpp"

#include "OrvaneCharge/Daemon/PowerSupplyAttribute.hpp"
#include "OrvaneMetrics/Battery/PowerSupplyTable.hpp"

#include <cerrno>
#include <string>

namespace orvane {
namespace {

constexpr std::int64_t off = 100;
constexpr std::int64_t resumeBelow = 3;

std::optional<std::int64_t> readThreshold(const std::filesystem::path& path,
                                          std::optional<ChargeLimitError>& error) {
    const auto text = powerSupplyAttribute::read(path);
    if (const auto value = powerSupplyAttribute::readInteger(path)) {
        return value;
    }
    // A file that was read but holds no integer has no errno of its own, so it is reported as
    // EINVAL.
    error = ChargeLimitError{"errno", text.error != 0 ? text.error : EINVAL};
    return std::nullopt;
}

} // namespace

std::unique_ptr<ChargeLimitClient> PowerSupplyChargeLimit::open(const std::filesystem::path& root) {
    const auto folder = PowerSupplyTable::batteryFolder(root);
    std::error_code missing;
    if (!folder || !std::filesystem::exists(*folder / "charge_control_end_threshold", missing)) {
        return nullptr;
    }
    return std::make_unique<PowerSupplyChargeLimit>(*folder);
}

PowerSupplyChargeLimit::PowerSupplyChargeLimit(const std::filesystem::path& batteryFolder)
    : end_(batteryFolder / "charge_control_end_threshold"),
      start_(batteryFolder / "charge_control_start_threshold") {}

bool PowerSupplyChargeLimit::isMCLSupported() {
    return powerSupplyAttribute::readInteger(end_).has_value();
}

bool PowerSupplyChargeLimit::isMCLCurrentlyEnabled(std::optional<ChargeLimitError>& error) {
    const auto end = readThreshold(end_, error);
    // An unreadable threshold also gives false, so the caller has to look at the error before
    // taking that as off.
    return end && *end < off;
}

std::int64_t PowerSupplyChargeLimit::getMCLLimitWithError(std::optional<ChargeLimitError>& error) {
    return readThreshold(end_, error).value_or(0);
}

bool PowerSupplyChargeLimit::setThresholds(std::int64_t end, std::int64_t start,
                                           std::optional<ChargeLimitError>& error) {
    std::error_code missing;
    const bool hasStart = std::filesystem::exists(start_, missing);
    const auto write = [&error](const std::filesystem::path& path, std::int64_t value) {
        if (const int code = powerSupplyAttribute::write(path, std::to_string(value)); code != 0) {
            error = ChargeLimitError{"errno", code};
            return false;
        }
        return true;
    };
    if (!hasStart) {
        return write(end_, end);
    }
    // Lowering: the start threshold first, so that it is never at or above the end.
    const auto currentEnd = powerSupplyAttribute::readInteger(end_);
    if (currentEnd && end < *currentEnd) {
        // The second write happens only if the first succeeded, and the error tells of the one
        // that failed.
        return write(start_, start) && write(end_, end);
    }
    // Going from end 60 and start 57 to 80 and 77, a start of 77 written first would lie above the
    // old end. An unreadable current end takes this order too.
    return write(end_, end) && write(start_, start);
}

bool PowerSupplyChargeLimit::setMCLLimit(std::uint8_t limit,
                                         std::optional<ChargeLimitError>& error) {
    const std::int64_t end = limit;
    // A limit of 80 gives a start of 77 and a limit of 100 gives 0; the maximum keeps limits below
    // 3 from giving a negative start.
    return setThresholds(end, end >= off ? 0 : std::max<std::int64_t>(0, end - resumeBelow), error);
}

bool PowerSupplyChargeLimit::disableMCL(std::optional<ChargeLimitError>& error) {
    return setThresholds(off, 0, error);
}

std::optional<std::vector<std::int64_t>> PowerSupplyChargeLimit::availableChargeLimitsWithError() {
    std::vector<std::int64_t> limits;
    // All eleven values lie in the range that ov_native_limits keeps, so a capacity of 11 or more
    // returns them all.
    for (std::int64_t limit = 50; limit <= off; limit += 5) {
        limits.push_back(limit);
    }
    return limits;
}

// ov_native_set does not get here, since respondsToEnableMCL is false; a direct call fails with
// ENOTSUP and changes nothing.
bool PowerSupplyChargeLimit::enableMCL(std::optional<ChargeLimitError>& error) {
    error = ChargeLimitError{"errno", ENOTSUP};
    return false;
}

} // namespace orvane
