/*
 * Picks one graphics card out of the kernel's drm folder and turns its figures into a snapshot.
 * One pass over the folder skips connectors and cards without a busy figure and keeps the card
 * with the highest one. A missing folder and a folder without a qualifying card both end in
 * unsupported readings, each with its own reason, while a winner may still lack a name or a memory
 * figure.
 */
#include "OrvaneMetrics/Samplers/GPUSampler.hpp"

#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>

namespace orvane {

namespace {

struct Card {
    std::optional<std::string> name;
    double utilization = 0;
    std::optional<double> memory;
};

bool isCardFolder(const std::string& name) {
    // "card0"; the connectors are "card0-HDMI-A-1".
    return name.size() > 4 && name.rfind("card", 0) == 0 &&
           name.find_first_not_of("0123456789", 4) == std::string::npos;
}

} // namespace

GPUSnapshot GPUSampler::sample(Date now, const std::string& root) {
    const auto drm = platform::SystemFiles::under(root, "/sys/class/drm");
    if (!platform::SystemFiles::exists(drm)) {
        return GPUSnapshot{
            std::nullopt,
            Reading::unsupported(std::string(noGPUReading), "%", Provenance::ioRegistry),
            Reading::unsupported(std::string(noGPUReading), "B", Provenance::ioRegistry),
        };
    }
    std::optional<Card> winner;
    for (const auto& entry : platform::SystemFiles::entries(drm)) {
        if (!isCardFolder(entry)) {
            continue;
        }
        const auto device = drm + "/" + entry + "/device";
        // The busy figure decides whether a card takes part, so a card that publishes just its
        // memory cannot win.
        const auto busy = platform::SystemFiles::signedNumber(device + "/gpu_busy_percent");
        if (!busy) {
            continue;
        }
        Card card;
        card.utilization = static_cast<double>(*busy);
        if (const auto memory =
                platform::SystemFiles::unsignedNumber(device + "/mem_info_vram_used")) {
            card.memory = static_cast<double>(*memory);
        }
        std::error_code error;
        // The error code keeps a missing link from throwing. A link ending in "drivers/amdgpu"
        // gives the name "amdgpu".
        const auto driver = std::filesystem::read_symlink(device + "/driver", error);
        if (!error && !driver.filename().empty()) {
            card.name = driver.filename().string();
        }
        // The comparison is strict, so of two cards at 40 the one listed first stays.
        if (!winner || card.utilization > winner->utilization) {
            winner = card;
        }
    }
    if (!winner) {
        const char* reason = "The GPU driver does not publish PerformanceStatistics";
        return GPUSnapshot{
            std::nullopt,
            Reading::unsupported(reason, "%", Provenance::ioRegistry),
            Reading::unsupported(reason, "B", Provenance::ioRegistry),
        };
    }
    // Limited after the choice: a card at 130 beats one at 100 and is reported as 100.
    const double utilization =
        std::isnan(winner->utilization) ? 0 : std::clamp(winner->utilization, 0.0, 100.0);
    return GPUSnapshot{
        winner->name,
        Reading(utilization, "%", Provenance::ioRegistry, MetricStatus::ok(), now),
        winner->memory
            ? Reading(*winner->memory, "B", Provenance::ioRegistry, MetricStatus::ok(), now)
            : Reading::unavailable("Not published by this driver", "B", Provenance::ioRegistry),
    };
}

} // namespace orvane
