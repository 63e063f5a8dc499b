/*
 * Turns action log entries into short English texts, driven by two tables that map action ids to
 * wording. For the summary, recent gathers the application names, keeps the succeeded disk
 * changes, picks the latest days that have one and asks summary for a line per day and group. The
 * remaining public functions word a single entry or date. Both ways share subject, so a removed
 * application is called the same in a summary line and in a list of entries.
 */
#include "OrvaneApp/Model/Text/ChangeText.hpp"

#include "OrvaneApp/Text/TimeText.hpp"
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <set>
#include <utility>

namespace orvane::ChangeText {
namespace {

// One wording for several action ids. A row without a phrase marks ids that are known but are no
// change, so that verb returns none for them instead of spelling out the id.
struct VerbRow {
    // An initializer_list only points at its elements. They live as long as the row because the
    // tables are namespace-scope aggregates; a constructor taking the list would leave it
    // dangling.
    std::initializer_list<std::string_view> actions;
    std::optional<std::string_view> phrase;
};

// The first row naming the action wins.
const VerbRow verbRows[] = {
    {{"quarantine", "system-quarantine"}, "Moved to the quarantine"},
    {{"restore", "system-restore"}, "Put back"},
    {{"purge", "system-purge", "delete-permanent"}, "Deleted for good"},
    {{"system-quarantine-empty"}, "Emptied the system quarantine"},
    {{"archive"}, "Archived"},
    {{"archive-extract"}, "Unpacked"},
    {{"compress"}, "Compressed"},
    {{"decompress"}, "Uncompressed"},
    {{"native-command"}, "Ran a tool's own cleanup"},
    {{"snapshot-delete"}, "Deleted a local snapshot"},
    {{"policy-background", "policy-nice"}, "Lowered the priority of"},
    {{"policy-throttle"}, "Slowed down"},
    {{"policy-emergency-reset", "emergency-stop"}, "Lifted every process limit"},
    {{"policy-recovery", "recovery"}, "Tidied up after an interrupted run"},
    {{"cpu-limit", "cpu-limit-set"}, "Set a CPU limit for"},
    {{"cpu-limit-remove"}, "Removed the CPU limit of"},
    {{"charge-limit"}, "Changed the charge limit"},
    {{"charge-travel"}, "Charged to full once"},
    {{"charge-daemon-install"}, "Installed the charge limit service"},
    {{"charge-daemon-uninstall"}, "Removed the charge limit service"},
    {{"quit-app", "quit-for-archive"}, "Quit"},
    {{"launch-item-enable"}, "Turned on at login"},
    {{"launch-item-disable"}, "Turned off at login"},
    {{"system-helper-install"}, "Installed the system helper"},
    {{"system-helper-remove"}, "Removed the system helper"},
    {{"uninstall"}, "Removed Kestrin's parts"},
    {{"scheduled-scan", "system-data-scan", appNameAction}, std::nullopt},
};

struct SummaryGroup {
    std::initializer_list<std::string_view> actions;
    std::string_view before; // the text before the subject
    std::string_view after;  // the text after it
};

// The row order is the order of the lines within a day. Together the rows name the same ten ids as
// diskActions; an id listed only there would use up one of the requested days without giving a
// line.
const SummaryGroup summaryGroups[] = {
    {{"quarantine", "system-quarantine"}, "Moved ", " to the quarantine"},
    {{"purge", "system-purge", "delete-permanent", "system-quarantine-empty"},
     "Deleted ",
     " for good"},
    {{"restore", "system-restore"}, "Put back ", ""},
    {{"archive"}, "Archived ", ""},
    {{"compress"}, "Compressed ", ""},
};

bool contains(std::initializer_list<std::string_view> actions, std::string_view action) {
    return std::find(actions.begin(), actions.end(), action) != actions.end();
}

// An unknown id read as words: "disk-repair" → "Disk repair".
std::string spelledOut(std::string_view action) {
    QString text = QString::fromUtf8(action.data(), static_cast<qsizetype>(action.size()));
    text.replace(QLatin1Char('-'), QLatin1Char(' '));
    // Must come before at(0), which needs at least one character.
    if (text.isEmpty()) {
        return {};
    }
    // A character outside the basic plane takes two UTF-16 units, and both must go to toUpper
    // together. The rest of the text keeps its case.
    const qsizetype first = text.at(0).isHighSurrogate() && text.size() > 1 ? 2 : 1;
    return (text.left(first).toUpper() + text.mid(first)).toStdString();
}

// The day must already be in the calendar's zone, since the current year is worked out there too;
// around New Year two zones can disagree about it.
bool inCurrentYear(const QDate& day, const Calendar& calendar) {
    return day.year() == TimeText::localMoment(calendar.now, calendar.zone).date().year();
}

// The C locale keeps month names English, like the sentences around them, whatever the user's
// locale is.
std::string formatted(const QDateTime& moment, const char* pattern) {
    return QLocale::c().toString(moment, QString::fromLatin1(pattern)).toStdString();
}

std::string formatted(const QDate& day, const char* pattern) {
    return QLocale::c().toString(day, QString::fromLatin1(pattern)).toStdString();
}

// Saturates instead of overflowing: a damaged log must not wrap a sum into a negative size.
std::int64_t saturatingSum(std::int64_t lhs, std::int64_t rhs) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(lhs, rhs, &sum)) {
        // A sum can only overflow when both operands have the same sign, so the sign of one tells
        // which end was passed.
        return rhs > 0 ? std::numeric_limits<std::int64_t>::max()
                       : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

// Folds a day's entries of one group into a single line, or none when no entry matches. Entries
// without a byte figure count as items but add nothing to the size.
std::optional<DayLine> summary(const SummaryGroup& group, const std::vector<AuditEntry>& ofDay,
                               Date day, const AppNames& names) {
    std::size_t count = 0;
    const AuditEntry* only = nullptr;
    std::int64_t bytes = 0;
    // The program and the desktop entry of one removed application are one thing to the user.
    std::set<std::string> apps;
    // Stays true while every match has a known application name. Two entries both named "Obsidian"
    // give count 2 but one name, so the line reads "Moved Obsidian to the quarantine"; a third,
    // unnamed path turns it into "3 items".
    bool allOfApps = true;
    for (const AuditEntry& entry : ofDay) {
        if (!contains(group.actions, entry.action)) {
            continue;
        }
        ++count;
        // Ends up at the last match. It is used just when there is one match or all share one
        // name, so any match would do. It points into ofDay, which must outlive it.
        only = &entry;
        if (entry.bytes) {
            bytes = saturatingSum(bytes, *entry.bytes);
        }
        if (const auto named = names.find(entry.target); named != names.end()) {
            apps.insert(named->second);
        } else {
            allOfApps = false;
        }
    }
    if (count == 0) {
        return std::nullopt;
    }
    const std::string subjectText = count == 1 || (allOfApps && apps.size() == 1)
                                        ? subject(*only, names)
                                        : std::to_string(count) + " items";
    // A total of zero or less leaves the bold text empty rather than showing a size of nothing.
    return DayLine{day, std::string(group.before) + subjectText + std::string(group.after),
                   bytes >= 1 ? Format::bytes(bytes) : std::string()};
}

} // namespace

// The byte text is not part of the id, so lines that differ only there get the same one.
std::string DayLine::id() const {
    // A double's default text: whole numbers keep a ".0", others the shortest exact text.
    const double seconds = day.secondsSince1970;
    std::string number;
    // The bound also keeps the cast within the range of int64, and the finite test keeps NaN and
    // infinity away from it. For example, 86400 becomes "86400.0".
    if (std::isfinite(seconds) && seconds == std::trunc(seconds) && std::fabs(seconds) < 1e16) {
        number = std::to_string(static_cast<std::int64_t>(seconds)) + ".0";
    } else {
        char buffer[64];
        // Without a precision to_chars writes the shortest text that reads back as the same
        // double. It adds no terminator, so result.ptr marks the end.
        const auto result = std::to_chars(std::begin(buffer), std::end(buffer), seconds);
        number.assign(buffer, result.ptr);
    }
    return number + "|" + text;
}

// Tries the table first, then the "policy-" prefix, then the id as words; "policy-nice" therefore
// keeps its own phrase. An empty action gives an empty phrase, not none.
std::optional<std::string> verb(const AuditEntry& entry) {
    for (const VerbRow& row : verbRows) {
        if (contains(row.actions, entry.action)) {
            return row.phrase ? std::optional<std::string>(*row.phrase) : std::nullopt;
        }
    }
    if (entry.action.starts_with("policy-")) {
        return "Changed the priority of";
    }
    return spelledOut(entry.action);
}

AppNames appNames(const std::vector<AuditEntry>& entries) {
    AppNames names;
    for (const AuditEntry& entry : entries) {
        // An empty name is skipped, so it cannot replace an earlier usable one. The outcome is not
        // looked at.
        if (entry.action == appNameAction && !entry.detail.empty()) {
            names.insert_or_assign(entry.target, entry.detail);
        }
    }
    return names;
}

std::string subject(const AuditEntry& entry, const AppNames& names) {
    const std::string& target = entry.target;
    if (const auto named = names.find(target); named != names.end()) {
        return named->second;
    }
    // Anything that does not look like a path, such as a snapshot name, is shown whole.
    if (!target.starts_with('/') && !target.starts_with('~')) {
        return target;
    }
    // A trailing "/" names the same folder, so it does not make the name empty.
    std::string_view path = target;
    // Stops at one character so that "/" itself survives; "/opt/tool//" becomes "/opt/tool" and
    // then "tool".
    while (path.size() > 1 && path.ends_with('/')) {
        path.remove_suffix(1);
    }
    std::string name = PathUtil::lastComponent(path);
    if (name.ends_with(".app")) {
        name.resize(name.size() - 4);
    }
    return name;
}

std::optional<std::string> location(const AuditEntry& entry, std::string_view home) {
    if (!entry.target.starts_with('/')) {
        return std::nullopt;
    }
    // Only a whole folder prefix is the home folder: "/home/ann2" is not below "/home/ann".
    return PathUtil::abbreviate(entry.target, home);
}

std::vector<DayLine> recent(const std::vector<AuditEntry>& entries, int days,
                            const QTimeZone& zone) {
    // Read from the whole list, because appNameAction is not among diskActions and the filter
    // below drops those entries.
    const AppNames names = appNames(entries);
    std::vector<AuditEntry> kept;
    for (const AuditEntry& entry : entries) {
        if (entry.outcome == AuditOutcome::succeeded &&
            std::find(diskActions.begin(), diskActions.end(), entry.action) != diskActions.end()) {
            kept.push_back(entry);
        }
    }
    // The sorted copy serves only to find the days; kept stays in log order for the summaries.
    std::vector<AuditEntry> newestFirst = kept;
    std::stable_sort(
        newestFirst.begin(), newestFirst.end(),
        [](const AuditEntry& lhs, const AuditEntry& rhs) { return lhs.time > rhs.time; });

    std::vector<Date> collected;
    for (const AuditEntry& entry : newestFirst) {
        const Date day = TimeText::startOfDay(entry.time, zone);
        // This test must precede the limit, so that further entries of a day already taken do not
        // end the loop.
        if (std::find(collected.begin(), collected.end(), day) != collected.end()) {
            continue;
        }
        // Days without changes do not count: with a limit of 2 and changes on the 10th, 9th and
        // 7th, the 10th and 9th are taken and the 7th ends the loop. A negative limit acts as 0
        // and gives no lines.
        if (std::cmp_greater_equal(collected.size(), std::max(days, 0))) {
            break;
        }
        collected.push_back(day);
    }

    std::vector<DayLine> lines;
    for (const Date day : collected) {
        std::vector<AuditEntry> ofDay;
        std::copy_if(
            kept.begin(), kept.end(), std::back_inserter(ofDay),
            [&](const AuditEntry& entry) { return TimeText::startOfDay(entry.time, zone) == day; });
        for (const SummaryGroup& group : summaryGroups) {
            if (auto line = summary(group, ofDay, day, names)) {
                lines.push_back(std::move(*line));
            }
        }
    }
    return lines;
}

std::string moment(Date date, const Calendar& calendar) {
    const QDateTime local = TimeText::localMoment(date, calendar.zone);
    return formatted(local,
                     inCurrentYear(local.date(), calendar) ? "MMM d, HH:mm" : "MMM d, yyyy, HH:mm");
}

// The inSentence flag matters only for the two relative words, as month names keep their capital.
// A future day is written as a date.
std::string dayName(Date date, bool inSentence, const Calendar& calendar) {
    const QDate day = TimeText::localMoment(date, calendar.zone).date();
    const QDate today = TimeText::localMoment(calendar.now, calendar.zone).date();
    if (day == today) {
        return inSentence ? "today" : "Today";
    }
    // Steps back one calendar day, not 24 hours, so a clock change does not matter. Being tested
    // before the year, December 31 reads "Yesterday" on January 1.
    if (day == today.addDays(-1)) {
        return inSentence ? "yesterday" : "Yesterday";
    }
    return formatted(day, inCurrentYear(day, calendar) ? "MMMM d" : "MMMM d, yyyy");
}

} // namespace orvane::ChangeText
