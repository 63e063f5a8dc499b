/*
 * Converts a moment in seconds since 1970 to a QDateTime and writes it as text. Every text
 * function goes through localMoment, so they share its rounding and its invalid result for a
 * moment out of range. The default QLocale is read anew on each call.
 */
#include "OrvaneApp/Text/TimeText.hpp"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <optional>

namespace orvane::TimeText {

namespace {

// None where the moment is no number of milliseconds QDateTime can hold.
std::optional<qint64> millisecondsBelow(Date date) {
    // floor also rounds down before 1970: 59.9996 s gives 59,999 ms, and -0.0005 s gives -1 ms,
    // not 0.
    const double milliseconds = std::floor(date.secondsSince1970 * 1000.0);
    // The limit lies just below the largest qint64, about 9.22e18, so the cast cannot overflow.
    // NaN and infinity fail the first test.
    if (!std::isfinite(milliseconds) || std::abs(milliseconds) > 9.0e18) {
        return std::nullopt;
    }
    return static_cast<qint64>(milliseconds);
}

} // namespace

QDateTime localMoment(Date date) {
    const auto milliseconds = millisecondsBelow(date);
    return milliseconds ? QDateTime::fromMSecsSinceEpoch(*milliseconds) : QDateTime();
}

QDateTime localMoment(Date date, const QTimeZone& zone) {
    const auto milliseconds = millisecondsBelow(date);
    return milliseconds ? QDateTime::fromMSecsSinceEpoch(*milliseconds, zone) : QDateTime();
}

Date startOfDay(Date date, const QTimeZone& zone) {
    const QDateTime moment = localMoment(date, zone);
    if (!moment.isValid()) {
        return date;
    }
    // Qt's startOfDay gives the first moment that exists on that date, which matters where a clock
    // change skips midnight.
    return Date(static_cast<double>(moment.date().startOfDay(zone).toMSecsSinceEpoch()) / 1000.0);
}

std::string shortTime(Date date) {
    return QLocale().toString(localMoment(date).time(), QLocale::ShortFormat).toStdString();
}

std::string longTime(Date date) {
    const QLocale locale;
    QString format = locale.timeFormat(QLocale::LongFormat);
    // Removes the zone letters with the spaces around them: "h:mm:ss AP t" becomes "h:mm:ss AP". A
    // QTime carries no zone to fill them with.
    format.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
    return locale.toString(localMoment(date).time(), format.trimmed()).toStdString();
}

std::string shortDate(Date date) {
    return QLocale().toString(localMoment(date).date(), QLocale::ShortFormat).toStdString();
}

std::string monthDayYear(Date date) {
    return QLocale()
        .toString(localMoment(date).date(), QStringLiteral("MMM d, yyyy"))
        .toStdString();
}

std::string shortDateAndTime(Date date) {
    const QDateTime moment = localMoment(date);
    // Without this test an invalid moment would give a lone ", ".
    if (!moment.isValid()) {
        return {};
    }
    const QLocale locale;
    return (locale.toString(moment.date(), QLocale::ShortFormat) + QStringLiteral(", ") +
            locale.toString(moment.time(), QLocale::ShortFormat))
        .toStdString();
}

std::string inPattern(Date date, const QString& pattern) {
    return QLocale().toString(localMoment(date), pattern).toStdString();
}

} // namespace orvane::TimeText
