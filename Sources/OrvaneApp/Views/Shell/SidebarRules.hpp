#pragma once
// The sidebar's rows, badges and footer as texts and choices, so the widget only shows them.

#include "OrvaneApp/Model/Shell/AppSection.hpp"
#include "OrvaneCore/Records/CapabilityReport.hpp"
#include "OrvaneCore/Records/SystemAlert.hpp"
#include "OrvaneMetrics/Snapshots/SystemSnapshot.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The blocks of rows, in order: the section groups, with Battery left out only when a
// capability report says the machine has none, then Settings on its own.
std::vector<std::vector<AppSection>> sidebarBlocks(const std::optional<CapabilityReport>& report);

// The symbol beside the section's title.
std::string_view sidebarSymbol(AppSection section);
// The row's tooltip: the title, then the shortcut as "(Ctrl+N)"; the bare title without one.
std::string sidebarHelp(AppSection section);

// The figures the badges read, gathered from the model once per rebuild.
struct SidebarFigures {
    std::size_t activeAlertCount = 0;
    // The alerts the Activity screen shows, in the model's order.
    std::vector<SystemAlert> activityAlerts{};
    // A scan or a language-model task is running on the storage side.
    bool cleanupWorking = false;
    std::int64_t recommendedBytes = 0;
    std::int64_t quarantineCount = 0;
    std::int64_t quarantineBytes = 0;
};

// The colour of a badge, by its token.
enum class BadgeTone { info, warn, bad, signal, secondary };

struct SidebarBadge {
    enum class Kind { none, dot, working, size };
    Kind kind = Kind::none;
    BadgeTone tone = BadgeTone::secondary;
    // The size shown (kind size only).
    std::string text;
    // Semibold (the recommended size) or regular.
    bool emphasised = false;
    std::string accessibleName;

    friend bool operator==(const SidebarBadge&, const SidebarBadge&) = default;
};

SidebarBadge sidebarBadge(AppSection section, const SidebarFigures& figures);

// "1 alert", "3 alerts".
std::string alertCountText(std::size_t count);

// The colour of an alert of `severity` wherever an alert is marked by it.
BadgeTone severityTone(AlertSeverity severity);

// The start-up disk's summary in the footer; none before the first snapshot or without a root
// volume.
struct SidebarDiskSummary {
    std::string name;
    std::string freeBytes;
    std::string help;
    std::int64_t total = 0;
    std::int64_t free = 0;

    friend bool operator==(const SidebarDiskSummary&, const SidebarDiskSummary&) = default;
};
std::optional<SidebarDiskSummary> sidebarDiskSummary(const SystemSnapshot& snapshot);
// The same for `volume` (the home's, where cleaning up frees space); none without one.
std::optional<SidebarDiskSummary> sidebarDiskSummary(const std::optional<VolumeInfo>& volume);

namespace SidebarText {
inline constexpr const char* liftLimits = "Lift all process limits";
inline constexpr const char* liftLimitsHelp =
    "Immediately resumes and restores every process Kestrin is limiting";
inline constexpr const char* liftLimitsSymbol = "arrow.uturn.backward.circle.fill";
inline constexpr const char* free = " free";
inline constexpr const char* working = "Working";
} // namespace SidebarText

} // namespace orvane
