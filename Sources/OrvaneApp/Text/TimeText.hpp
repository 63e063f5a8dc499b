#pragma once

#include "OrvaneCore/Time/Date.hpp"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <string>

// How the application writes a moment as a local date and time. The moment is taken to the
// millisecond below, so a time just before a minute never reads as the next one; the forms
// are the user's locale's (the examples are en_US).
namespace orvane::TimeText {

QDateTime localMoment(Date date);
QDateTime localMoment(Date date, const QTimeZone& zone);

// The start of the day that holds `date` in `zone`.
Date startOfDay(Date date, const QTimeZone& zone);

// "9:30 AM"
std::string shortTime(Date date);
// "9:30:05 AM": the locale's long form without the zone it adds.
std::string longTime(Date date);
// "1/31/25"
std::string shortDate(Date date);
// "Jan 31, 2025"
std::string monthDayYear(Date date);
// "1/31/25, 9:30 AM"
std::string shortDateAndTime(Date date);
// A text with a form of its own, in QLocale's pattern letters.
std::string inPattern(Date date, const QString& pattern);

} // namespace orvane::TimeText
