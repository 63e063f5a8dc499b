/*
 * Maps each listed capability to a fixed English title through a single switch, with an empty
 * title for any other value.
 */
#include "OrvaneApp/Model/SystemFacts/CapabilityTitle.hpp"

namespace orvane {

std::string_view capabilityTitle(CapabilityID id) {
    // There is no default label, so a compiler that warns about unhandled enumerators points here
    // when the enumeration gains a value without a title.
    switch (id) {
    case CapabilityID::cpuUsage:
        // The returned views point at string literals, which live as long as the program, so
        // callers may keep them without copying.
        return "CPU usage";
    case CapabilityID::perCoreCPU:
        return "Per-core CPU";
    case CapabilityID::gpuUsage:
        return "GPU usage";
    case CapabilityID::memoryPressure:
        return "Memory pressure";
    case CapabilityID::swap:
        return "Swap activity";
    case CapabilityID::cpuTemperature:
        return "CPU temperature";
    case CapabilityID::gpuTemperature:
        return "GPU temperature";
    case CapabilityID::ssdTemperature:
        return "SSD temperature";
    case CapabilityID::batteryTemperature:
        return "Battery temperature";
    case CapabilityID::fanSpeed:
        return "Fan speed";
    case CapabilityID::thermalState:
        return "Thermal state";
    case CapabilityID::battery:
        return "Battery status";
    case CapabilityID::batteryHealth:
        return "Battery health";
    // The system's own charge limit and the application's are separate capabilities, so their
    // titles must stay distinguishable.
    case CapabilityID::chargeLimitNative:
        return "Built-in system charge limit";
    case CapabilityID::chargeLimitControl:
        return "Kestrin charge limit";
    case CapabilityID::perProcessEnergy:
        return "Per-process energy";
    case CapabilityID::perProcessNetwork:
        return "Per-process network";
    case CapabilityID::perProcessDiskIO:
        return "Per-process disk I/O";
    case CapabilityID::systemNetwork:
        return "Network throughput";
    case CapabilityID::smartHealth:
        return "SSD health (SMART)";
    case CapabilityID::fullDiskAccess:
        // No such grant here: what it stands for is reading every folder.
        return "Folder access";
    case CapabilityID::processPriorityControl:
        return "Process priority control";
    case CapabilityID::processThrottling:
        return "CPU throttling";
    case CapabilityID::localModelMetal:
        return "Local AI GPU acceleration";
    case CapabilityID::docker:
        return "Docker";
    }
    // Reached only by a value that no case names. The view is empty and its data pointer is null,
    // so check its size before using the pointer.
    return {};
}

} // namespace orvane
