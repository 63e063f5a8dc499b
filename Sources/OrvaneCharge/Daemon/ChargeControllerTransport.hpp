#pragma once

#include "OrvaneMetrics/SMC/SMCReader.hpp"

#include <cstdint>

namespace orvane {

// The channel to a system management controller: one exchange of the 80-byte record per
// call (the codec is SMCReader's). Implementations: the power-supply class of the kernel
// (PowerSupplyChargeController) and a simulated controller (SimulatedChargeController).
class ChargeControllerTransport {
public:
    using Record = SMCReader::Record;

    // The call succeeded (the answer is in `response`).
    static constexpr std::uint32_t success = 0;
    // The call failed for a reason of its own.
    static constexpr std::uint32_t callFailed = 0xE00002BC;
    // The kernel refuses the key to this process.
    static constexpr std::uint32_t notPrivileged = 0xE00002C1;
    // The controller's result code for a key it does not know.
    static constexpr std::uint8_t keyNotFound = 0x84;

    virtual ~ChargeControllerTransport() = default;

    // One exchange. Returns the call's return code; `response` is meaningful only on
    // success. Never throws.
    virtual std::uint32_t exchange(const Record& request, Record& response) = 0;
};

} // namespace orvane
