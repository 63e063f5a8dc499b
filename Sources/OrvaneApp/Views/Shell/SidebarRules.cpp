/*
 * Turns section values, badge figures and a root volume into the blocks, symbols, tooltips, badges
 * and disk summary a sidebar displays. The functions keep no state, so the same arguments give the
 * same result. Counts and byte totals become finished strings here, and a tone stands in for a
 * colour, which leaves the caller to lay them out and resolve the tone.
 */
#include "OrvaneApp/Views/Shell/SidebarRules.hpp"

#include "OrvaneCore/Text/Format.hpp"

#include <algorithm>

namespace orvane {

std::vector<std::vector<AppSection>> sidebarBlocks(const std::optional<CapabilityReport>& report) {
    const bool hideBattery = report && !report->hardware.hasBattery;
    std::vector<std::vector<AppSection>> blocks;
    for (const auto& group : appSectionGroups()) {
        std::vector<AppSection> shown;
        std::copy_if(
            group.begin(), group.end(), std::back_inserter(shown),
            [&](AppSection section) { return !(hideBattery && section == AppSection::battery); });
        // A group is added even if the filter emptied it, so the result has one block per group
        // plus the Settings block.
        blocks.push_back(std::move(shown));
    }
    blocks.push_back({AppSection::settings});
    return blocks;
}

std::string_view sidebarSymbol(AppSection section) {
    switch (section) {
    case AppSection::home:
        return "house";
    case AppSection::cleanup:
        return "sparkles";
    case AppSection::disk:
        return "internaldrive";
    case AppSection::apps:
        return "square.grid.2x2";
    case AppSection::quarantine:
        return "archivebox";
    case AppSection::activity:
        return "waveform.path.ecg";
    case AppSection::battery:
        return "battery.75percent";
    case AppSection::health:
        return "heart.text.square";
    case AppSection::settings:
        return "gearshape";
    }
    // Reached only by a value outside the cases above, which gets an empty symbol.
    return {};
}

std::string sidebarHelp(AppSection section) {
    std::string help(title(section));
    if (const auto key = shortcut(section)) {
        help += " (Ctrl+";
        help += *key;
        help += ")";
    }
    return help;
}

std::string alertCountText(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " alert" : " alerts");
}

BadgeTone severityTone(AlertSeverity severity) {
    switch (severity) {
    case AlertSeverity::info:
        return BadgeTone::info;
    case AlertSeverity::warning:
        return BadgeTone::warn;
    case AlertSeverity::critical:
        return BadgeTone::bad;
    }
    return BadgeTone::info;
}

SidebarBadge sidebarBadge(AppSection section, const SidebarFigures& figures) {
    using Kind = SidebarBadge::Kind;
    switch (section) {
    case AppSection::home: {
        // Alerts already counted on the Activity row are taken off here: 5 active with 2 on
        // Activity leaves "3 alerts". The comparison comes first because the counts are unsigned,
        // and 1 minus 2 would wrap to a huge number.
        const std::size_t shown = figures.activeAlertCount > figures.activityAlerts.size()
                                      ? figures.activeAlertCount - figures.activityAlerts.size()
                                      : 0;
        if (shown == 0) {
            return {};
        }
        return {Kind::dot, BadgeTone::warn, {}, false, alertCountText(shown)};
    }
    case AppSection::cleanup:
        // Running work takes precedence over the recommended size, so the size appears only once
        // the work has ended.
        if (figures.cleanupWorking) {
            return {Kind::working, BadgeTone::secondary, {}, false, SidebarText::working};
        }
        if (figures.recommendedBytes > 0) {
            const std::string size = Format::bytes(figures.recommendedBytes);
            return {Kind::size, BadgeTone::signal, size, true, size + " recommended"};
        }
        return {};
    case AppSection::quarantine:
        // The count decides whether there is a badge, so items totalling 0 bytes still show one. A
        // negative total is shown as zero.
        if (figures.quarantineCount > 0) {
            const std::string size =
                Format::bytes(std::max<std::int64_t>(figures.quarantineBytes, 0));
            return {Kind::size, BadgeTone::secondary, size, false,
                    std::to_string(figures.quarantineCount) + " items, " + size + " in quarantine"};
        }
        return {};
    case AppSection::activity:
        if (figures.activityAlerts.empty()) {
            return {};
        }
        // The first alert alone sets the dot's tone, so the order of the list matters; the count
        // covers the whole list.
        return {Kind::dot,
                severityTone(figures.activityAlerts.front().severity),
                {},
                false,
                alertCountText(figures.activityAlerts.size())};
    // The remaining sections carry no badge: the default value has kind none.
    default:
        return {};
    }
}

std::optional<SidebarDiskSummary> sidebarDiskSummary(const SystemSnapshot& snapshot) {
    return sidebarDiskSummary(snapshot.disk.root());
}

std::optional<SidebarDiskSummary> sidebarDiskSummary(const std::optional<VolumeInfo>& root) {
    if (!root) {
        return std::nullopt;
    }
    const auto total = static_cast<std::int64_t>(root->totalBytes);
    const auto free = static_cast<std::int64_t>(root->availableBytes);
    // The raw byte counts travel beside their formatted texts, so a caller can work out a
    // proportion without parsing strings.
    return SidebarDiskSummary{root->name, Format::bytes(free),
                              Format::bytes(free) + " free of " + Format::bytes(total), total,
                              free};
}

} // namespace orvane
