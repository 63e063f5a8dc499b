#pragma once

#include "OrvaneCore/Stores/AuditEntry.hpp"
#include "OrvaneCore/Time/Date.hpp"

#include <QTimeZone>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The short texts with which the screens list what the system changed, made from entries of
// the action log. Pure: nothing here reads anything but its arguments.
namespace orvane::ChangeText {

// "Now" and the user's time zone: what "today", "this year" and the start of a day mean.
struct Calendar {
    Date now;
    QTimeZone zone = QTimeZone::systemTimeZone();
};

// One summary line of the recent disk changes.
struct DayLine {
    Date day; // the start of the day the line belongs to
    std::string text;
    std::string bold; // the bytes involved as text, or empty

    // The day as seconds since 1970 in a double's default text, "|", and the text.
    std::string id() const;

    friend bool operator==(const DayLine&, const DayLine&) = default;
};

// The action ids the summary lines report.
inline constexpr std::array<std::string_view, 10> diskActions{
    "quarantine", "system-quarantine", "restore",          "system-restore",
    "purge",      "system-purge",      "delete-permanent", "system-quarantine-empty",
    "archive",    "compress",
};

// The action id with which the removal of an application records, before anything moves,
// the name it is known by for each of its own paths (its program and its desktop entry): the
// path is the target, the name the detail. It is no change of its own.
inline constexpr std::string_view appNameAction = "remove-app";

// Paths of removed applications and the names they are shown by, from the entries of
// `appNameAction` among `entries`; of two for the same path the later in the list wins.
using AppNames = std::map<std::string, std::string, std::less<>>;
AppNames appNames(const std::vector<AuditEntry>& entries);

// The verb phrase that stands before the subject, or none when the entry is not a change.
std::optional<std::string> verb(const AuditEntry& entry);

// The name of what was acted on: the name of a removed application whose path it is (a
// desktop entry reads as the application's Name, not as "obsidian.desktop"), else a path's
// last component (an application without ".app"), anything else unchanged.
std::string subject(const AuditEntry& entry, const AppNames& names = {});

// The target's path with the home folder written as "~", or none when it is not a path.
std::optional<std::string> location(const AuditEntry& entry, std::string_view home);

// The summary lines of the latest `days` days that have succeeded disk changes: days newest
// first, and within a day moves to the quarantine, deletions, put-backs, archives, compressions.
// Removed applications are named as `appNames` of `entries` gives them.
std::vector<DayLine> recent(const std::vector<AuditEntry>& entries, int days,
                            const QTimeZone& zone = QTimeZone::systemTimeZone());

// A date with the time of day, e.g. "Mar 4, 09:30"; the year is added outside this year.
std::string moment(Date date, const Calendar& calendar);

// "Today", "Yesterday" or e.g. "March 4" (with the year outside this year); lower-case inside
// a sentence.
std::string dayName(Date date, bool inSentence, const Calendar& calendar);

} // namespace orvane::ChangeText
