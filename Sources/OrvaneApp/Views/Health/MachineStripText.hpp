#pragma once
// The strip of hardware facts at the foot of the Health screen: the model, the processor, the
// memory and the system version, each with a one-line detail.

#include "OrvaneCore/Records/HardwareInfo.hpp"

#include <array>
#include <optional>
#include <string>

namespace orvane {

// The model's name and, from a bracketed ending of the product name, its detail.
struct ModelName {
    std::string name;
    std::optional<std::string> detail;

    friend bool operator==(const ModelName&, const ModelName&) = default;
};
ModelName modelName(const std::optional<std::string>& productName, const std::string& model);

struct MachineCell {
    std::string title;
    std::string value;
    std::optional<std::string> detail;

    friend bool operator==(const MachineCell&, const MachineCell&) = default;
};
std::array<MachineCell, 4> machineCells(const HardwareInfo& hardware,
                                        const std::optional<std::string>& productName);

} // namespace orvane
