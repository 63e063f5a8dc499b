#pragma once
// The orders, pages and day groups of the Quarantine screen's lists (the user quarantine, the
// system quarantine and the list of all changes), what the list of all changes leaves out, and
// where the purge card stands. Pure: nothing here reads anything but its arguments.

#include "OrvaneApp/Model/Quarantine/PurgeProgress.hpp"
#include "OrvaneApp/Model/Text/ChangeText.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Quarantine/QuarantinedItem.hpp"
#include "OrvaneStorage/SystemQuarantine/QuarantinedEntry.hpp"

#include <QTimeZone>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane::QuarantineRules {

inline constexpr int pageSize = 100;
// From this many items on, the user quarantine can be searched.
inline constexpr std::size_t searchFrom = 9;
// How many audit entries the list of all changes loads.
inline constexpr std::int64_t changesLimit = 2000;

// The user quarantine latest first, the system quarantine largest first; equal keys keep the
// stored order. Copies: the stored lists keep theirs.
std::vector<QuarantinedItem> newestFirst(std::vector<QuarantinedItem> items);
std::vector<SystemData::QuarantinedEntry>
largestFirst(std::vector<SystemData::QuarantinedEntry> entries);

// The panel's list before the search: newest first, without the items a running purge has
// already deleted.
std::vector<QuarantinedItem> panelItems(const std::vector<QuarantinedItem>& quarantine,
                                        const std::optional<PurgeProgress>& purge);

// One day of a page: its start and the positions of its members in the page, in order.
struct DayGroup {
    Date day;
    std::vector<std::size_t> members;

    friend bool operator==(const DayGroup&, const DayGroup&) = default;
};
// The days of a page whose times run newest first, in `zone`; a day split by a page boundary
// is a group on both pages.
std::vector<DayGroup> dayGroups(const std::vector<Date>& times, const QTimeZone& zone);

// Whether the list of all changes shows `entry`: a change with a verb phrase, neither only
// started nor a dry run.
bool listedChange(const AuditEntry& entry);
// The fields the list of all changes searches, in order: the verb phrase, the target, the
// detail.
std::vector<std::string> changeSearchFields(const AuditEntry& entry);
// What makes the list of all changes load again: the last result, the number of quarantined
// items and the number of CPU-limit rules.
std::string changesReloadKey(const std::optional<std::string>& lastResult, std::size_t quarantined,
                             std::size_t cpuLimitRules);

// The purge card's count: the item being deleted now counts, never beyond the total.
std::int64_t purgePosition(const PurgeProgress& progress);
// The title of the item being deleted, when it is still listed.
std::optional<std::string> currentPurgeTitle(const PurgeProgress& progress,
                                             const std::vector<QuarantinedItem>& quarantine);
// Whole seconds since the current item's deletion began, truncated toward zero.
std::int64_t purgeSeconds(const PurgeProgress& progress, Date now);

// The busy label of a system quarantine row, or none while it is not busy.
std::optional<std::string> systemRowBusy(const SystemData::QuarantinedEntry& entry,
                                         const std::optional<std::string>& busy,
                                         const std::optional<std::string>& activity);

// Whether an item has been in the quarantine longer than the retention: among `expired`.
bool isExpired(const QuarantinedItem& item, const std::vector<QuarantinedItem>& expired);

// The symbol of a user quarantine row: an application bundle, a folder, or a file, as the
// item was on disk when it was reviewed, whatever its category.
std::string itemSymbol(const QuarantinedItem& item);

// Sums of sizes as 64-bit figures.
std::int64_t allocatedTotal(const std::vector<QuarantinedItem>& items);
std::int64_t bytesTotal(const std::vector<SystemData::QuarantinedEntry>& entries);

} // namespace orvane::QuarantineRules
