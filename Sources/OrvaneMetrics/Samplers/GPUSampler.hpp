#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneMetrics/Snapshots/GPUSnapshot.hpp"

#include <string>
#include <string_view>

namespace orvane {

// The busiest graphics card of "/sys/class/drm" below `root`: its driver's busy percentage
// ("device/gpu_busy_percent") and memory in use ("device/mem_info_vram_used"). Drivers
// that publish no busy figure count as publishing no statistics.
class GPUSampler {
public:
    // Never fails: no card or no figures give unsupported readings that say why.
    static GPUSnapshot sample(Date now, const std::string& root = "/");

    // Why there is no GPU reading on a machine without a graphics device of the kernel.
    static constexpr std::string_view noGPUReading = "No graphics device reports its load here";
};

} // namespace orvane
