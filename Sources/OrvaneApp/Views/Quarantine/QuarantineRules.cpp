/*
 * Turns stored quarantine lists, audit entries and purge progress into what the screen's lists and
 * purge card show. The functions keep no state and change none of the caller's data, so they can
 * be called in any order. The two sorts take their list by value and return it, and panelItems
 * builds on the first of them. Day groups refer to their members by index, so a result is valid
 * only with the same times in the same order.
 */
#include "OrvaneApp/Views/Quarantine/QuarantineRules.hpp"

#include "OrvaneApp/Model/Text/ChangeText.hpp"
#include "OrvaneApp/Text/TimeText.hpp"

#include <algorithm>

namespace orvane::QuarantineRules {

std::vector<QuarantinedItem> newestFirst(std::vector<QuarantinedItem> items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const QuarantinedItem& lhs, const QuarantinedItem& rhs) {
                         // The comparison must stay strict: with >= two equal times would each
                         // come before the other, which std::stable_sort does not allow.
                         return lhs.quarantinedAt > rhs.quarantinedAt;
                     });
    return items;
}

std::vector<SystemData::QuarantinedEntry>
largestFirst(std::vector<SystemData::QuarantinedEntry> entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const SystemData::QuarantinedEntry& lhs,
                        const SystemData::QuarantinedEntry& rhs) { return lhs.bytes > rhs.bytes; });
    return entries;
}

std::vector<QuarantinedItem> panelItems(const std::vector<QuarantinedItem>& quarantine,
                                        const std::optional<PurgeProgress>& purge) {
    auto items = newestFirst(quarantine);
    // The stored list can still hold items whose ids are already in gone. Without a purge nothing
    // is left out.
    if (purge) {
        std::erase_if(
            items, [&purge](const QuarantinedItem& item) { return purge->gone.contains(item.id); });
    }
    return items;
}

std::vector<DayGroup> dayGroups(const std::vector<Date>& times, const QTimeZone& zone) {
    std::vector<DayGroup> groups;
    for (std::size_t index = 0; index < times.size(); ++index) {
        const Date day = TimeText::startOfDay(times[index], zone);
        // Days come in the order they are first met: Tuesday 18:00, Tuesday 09:00 and Monday 20:00
        // give Tuesday with 0 and 1, then Monday with 2.
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [day](const DayGroup& made) { return made.day == day; });
        if (group == groups.end()) {
            groups.push_back({day, {}});
            // push_back may move the groups and invalidate the iterator, so it is taken again from
            // the end.
            group = groups.end() - 1;
        }
        group->members.push_back(index);
    }
    return groups;
}

bool listedChange(const AuditEntry& entry) {
    // Refused, failed and reverted changes pass too, provided they have a verb.
    return ChangeText::verb(entry).has_value() && entry.outcome != AuditOutcome::started &&
           entry.outcome != AuditOutcome::dryRun;
}

std::vector<std::string> changeSearchFields(const AuditEntry& entry) {
    // A missing verb still fills its place, so the target stays second and the detail third.
    return {ChangeText::verb(entry).value_or(""), entry.target, entry.detail};
}

std::string changesReloadKey(const std::optional<std::string>& lastResult, std::size_t quarantined,
                             std::size_t cpuLimitRules) {
    // The bars keep the two counts apart: 1 and 23 would otherwise read the same as 12 and 3.
    return lastResult.value_or("") + "|" + std::to_string(quarantined) + "|" +
           std::to_string(cpuLimitRules);
}

std::int64_t purgePosition(const PurgeProgress& progress) {
    // With 4 of 10 done and one under way this gives 5; with 10 done and current still set, the
    // minimum holds it at 10.
    return std::min(progress.total, progress.current ? progress.done + 1 : progress.done);
}

std::optional<std::string> currentPurgeTitle(const PurgeProgress& progress,
                                             const std::vector<QuarantinedItem>& quarantine) {
    // This test comes first because the search below dereferences current.
    if (!progress.current) {
        return std::nullopt;
    }
    const auto found = std::find_if(
        quarantine.begin(), quarantine.end(),
        [&progress](const QuarantinedItem& item) { return item.id == *progress.current; });
    return found == quarantine.end() ? std::nullopt : std::optional(found->title);
}

std::int64_t purgeSeconds(const PurgeProgress& progress, Date now) {
    return Date(now.secondsSince(progress.currentSince)).wholeSeconds();
}

std::optional<std::string> systemRowBusy(const SystemData::QuarantinedEntry& entry,
                                         const std::optional<std::string>& busy,
                                         const std::optional<std::string>& activity) {
    // Here "*" means all entries at once; another value is the id of one entry, and rows with a
    // different id are not busy.
    if (!busy || (*busy != "*" && *busy != entry.id())) {
        return std::nullopt;
    }
    // Only a single busy entry needs the activity to tell the two actions apart. One that is
    // absent, or does not begin with "Deleting", counts as putting back.
    if (*busy == "*" || (activity && activity->starts_with("Deleting"))) {
        return "Deleting\u2026";
    }
    return "Putting back\u2026";
}

bool isExpired(const QuarantinedItem& item, const std::vector<QuarantinedItem>& expired) {
    // Items are matched by id alone; their other fields may differ between the lists.
    return std::any_of(expired.begin(), expired.end(),
                       [&item](const QuarantinedItem& old) { return old.id == item.id; });
}

std::string itemSymbol(const QuarantinedItem& item) {
    // Tested before isDirectory, since an application bundle is itself a directory and would get
    // the folder symbol.
    if (item.originalPath.ends_with(".app")) {
        // The catalogue's application symbol stands for the dashed application outline.
        return "square.grid.2x2";
    }
    return item.identity.isDirectory ? "folder" : "doc";
}

std::int64_t allocatedTotal(const std::vector<QuarantinedItem>& items) {
    std::int64_t total = 0;
    for (const auto& item : items) {
        // Sizes are added as they stand, negative ones included; an empty list gives 0.
        total += item.allocatedSize;
    }
    return total;
}

std::int64_t bytesTotal(const std::vector<SystemData::QuarantinedEntry>& entries) {
    std::int64_t total = 0;
    for (const auto& entry : entries) {
        total += entry.bytes;
    }
    return total;
}

} // namespace orvane::QuarantineRules
