#include "OrvaneApp/Views/Activity/ProcessRowText.hpp"

#include "OrvaneCore/Text/Format.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvane {

namespace {

// Accounts below this user id are the system's own (Debian gives people 1000 and up).
constexpr std::uint32_t firstPersonUID = 1000;

std::string perSecond(double bytes) {
    return Format::bytes(bytes) + "/s";
}

} // namespace

std::optional<std::string> processSubtitle(const ProcessSample& process) {
    // The system's part is told by what runs a process, never by the folder of its program:
    // /usr holds the user's browser and compiler as much as the system's services, and root
    // runs what an administrator starts by hand as much as the system's daemons.
    const bool systemAccount = process.uid < firstPersonUID;
    if (!process.isOwnedByCurrentUser) {
        if (process.inSystemUnit) {
            return ProcessRowText::partOfSystem;
        }
        if (process.executablePath) {
            return systemAccount ? ProcessRowText::backgroundService : ProcessRowText::anotherUsers;
        }
        return systemAccount ? ProcessRowText::partOfSystem : ProcessRowText::anotherUsers;
    }
    if (process.appName != process.name) {
        return process.appName;
    }
    if (process.inSystemUnit) {
        return ProcessRowText::partOfSystem;
    }
    return std::nullopt;
}

bool runBySystemService(const ProcessSample& process) {
    return process.inSystemUnit || (!process.isOwnedByCurrentUser && process.uid < firstPersonUID);
}

std::string processCPUText(const std::optional<double>& cpuPercent) {
    if (!cpuPercent || !std::isfinite(*cpuPercent)) {
        return ProcessRowText::missing;
    }
    return Format::percent(*cpuPercent, *cpuPercent < 10 ? 1 : 0);
}

std::optional<ProcessLoadBar> processLoadBar(const std::optional<double>& cpuPercent,
                                             std::int64_t cores) {
    if (!cpuPercent || !std::isfinite(*cpuPercent) || *cpuPercent < 1) {
        return std::nullopt;
    }
    const double fraction =
        *cpuPercent / (static_cast<double>(std::max<std::int64_t>(cores, 1)) * 100);
    const double width =
        fraction < 1 ? std::max(fraction * processLoadBarLength, 2.0) : processLoadBarLength;
    return ProcessLoadBar{width, *cpuPercent >= 100};
}

std::string processMemoryText(const ProcessSample& process) {
    return process.memoryBytes ? Format::bytes(*process.memoryBytes) : ProcessRowText::missing;
}

std::string processEnergyText(const ProcessSample& process) {
    char text[32];
    if (process.powerMilliwatts) {
        std::snprintf(text, sizeof text, "%.1f W", *process.powerMilliwatts / 1000);
        return text;
    }
    // Where the kernel keeps no energy count, how often the process wakes up is what it
    // costs the battery besides its processor time.
    if (process.wakeupsPerSec) {
        std::snprintf(text, sizeof text, "%.0f /s", *process.wakeupsPerSec);
        return text;
    }
    return ProcessRowText::missing;
}

std::string processDiskText(const ProcessSample& process) {
    if (!process.diskReadBytesPerSec || !process.diskWriteBytesPerSec) {
        return ProcessRowText::missing;
    }
    const double sum = *process.diskReadBytesPerSec + *process.diskWriteBytesPerSec;
    return sum < 1 ? "0" : perSecond(sum);
}

std::string processNetworkRateText(const ProcessSample& process) {
    if (!process.networkRxBytesPerSec) {
        return ProcessRowText::missing;
    }
    return perSecond(*process.networkRxBytesPerSec + process.networkTxBytesPerSec.value_or(0));
}

double processIndent(int depth) {
    return 14.0 * std::clamp(depth, 0, 8);
}

std::string_view policyBadgeText(PolicyKind kind) {
    return kind == PolicyKind::throttle ? "slowed down" : "low priority";
}

std::string cpuLimitChoiceTitle(int percent) {
    std::string share;
    if (percent < 100) {
        share = "part of one core";
    } else if (percent == 100) {
        share = "one core";
    } else if (percent % 100 == 0) {
        share = std::to_string(percent / 100) + " cores";
    } else {
        char text[32];
        std::snprintf(text, sizeof text, "%g cores", percent / 100.0);
        share = text;
    }
    return "At most " + std::to_string(percent) + " % (" + share + ")";
}

std::string cpuLimitMenuTitle(const ProcessSample& process) {
    return "Limit CPU of " + process.appName;
}

std::string processActionsLabel(const ProcessSample& process) {
    return "Actions for " + process.name;
}

} // namespace orvane
