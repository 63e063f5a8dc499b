/*
 * Works out the texts of the four hardware cells from the hardware record and an optional product
 * name. The product name is preferred as the model's name, and the raw model identifier fills
 * whichever place is left.
 */
#include "OrvaneApp/Views/Health/MachineStripText.hpp"

#include "Platform/Trim.hpp"

#include <cmath>

namespace orvane {

// "Laptop (14-inch, 2023)" splits into "Laptop" and "14-inch, 2023". The split needs both an
// opening bracket and a closing one at the very end; back() is reached only once a bracket was
// found, so the name is not empty there.
ModelName modelName(const std::optional<std::string>& productName, const std::string& model) {
    if (!productName) {
        return {model, std::nullopt};
    }
    const std::string& name = *productName;
    const auto open = name.find('(');
    if (open == std::string::npos || name.back() != ')') {
        return {name, std::nullopt};
    }
    return {std::string(platform::trimmed(std::string_view(name).substr(0, open))),
            name.substr(open + 1, name.size() - open - 2)};
}

std::array<MachineCell, 4> machineCells(const HardwareInfo& hardware,
                                        const std::optional<std::string>& productName) {
    auto [name, detail] = modelName(productName, hardware.model);
    // Without a product name the identifier is already the cell's value, so it is not repeated as
    // the detail.
    if (!detail && productName) {
        detail = hardware.model;
    }
    std::string cores = std::to_string(hardware.logicalCores) + " cores";
    // The split is added only when both counts are known, as in "10 cores: 6 performance, 4
    // efficiency".
    if (hardware.performanceCores && hardware.efficiencyCores) {
        cores += ": " + std::to_string(*hardware.performanceCores) + " performance, " +
                 std::to_string(*hardware.efficiencyCores) + " efficiency";
    }
    // Divides by 2^30, so 17,179,869,184 bytes read "16 GB".
    const double gigabytes = static_cast<double>(hardware.memoryBytes) / 1'073'741'824.0;
    return {{
        {"Model", std::move(name), std::move(detail)},
        {"Processor", hardware.chip, std::move(cores)},
        {"Memory", std::to_string(static_cast<long long>(std::round(gigabytes))) + " GB",
         hardware.isAppleSilicon ? std::optional<std::string>("Shared with the graphics")
                                 : std::nullopt},
        {"System", hardware.osVersion, "Kernel " + hardware.osBuild},
    }};
}

} // namespace orvane
