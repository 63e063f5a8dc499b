#include "OrvaneApp/Text/TimeText.hpp"

#include <QDateTime>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

// The suites run in en_US and UTC.
namespace orvane {
namespace {

Date at(int year, int month, int day, int hour, int minute, double second) {
    const QDateTime whole(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
    return Date(static_cast<double>(whole.toSecsSinceEpoch()) + second);
}

TEST(TimeText, EveryFormOfOneMoment) {
    const Date moment = at(2025, 1, 31, 9, 30, 5.25);
    const std::pair<std::string, std::string> rows[] = {
        {TimeText::shortTime(moment), "9:30 AM"},
        {TimeText::longTime(moment), "9:30:05 AM"},
        {TimeText::shortDate(moment), "1/31/25"},
        {TimeText::monthDayYear(moment), "Jan 31, 2025"},
        {TimeText::shortDateAndTime(moment), "1/31/25, 9:30 AM"},
        {TimeText::inPattern(moment, QStringLiteral("MMM d, yyyy, h:mm AP")),
         "Jan 31, 2025, 9:30 AM"},
    };
    for (const auto& [written, expected] : rows) {
        EXPECT_EQ(written, expected);
    }
}

// A moment a hair before a minute, a second or a day still reads as the one it is in.
TEST(TimeText, AMomentIsTakenToTheMillisecondBelow) {
    EXPECT_EQ(TimeText::shortTime(at(2025, 1, 31, 9, 29, 59.9996)), "9:29 AM");
    EXPECT_EQ(TimeText::longTime(at(2025, 1, 31, 9, 29, 59.9996)), "9:29:59 AM");
    EXPECT_EQ(TimeText::shortDate(at(2025, 1, 31, 23, 59, 59.9999)), "1/31/25");
    EXPECT_EQ(TimeText::shortTime(at(1969, 12, 31, 23, 59, 59.5)), "11:59 PM");
}

TEST(TimeText, TheStartOfTheDayInTheZoneAsked) {
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    // 23:30 UTC is already the next day in Berlin, which began at 23:00 UTC.
    EXPECT_EQ(TimeText::startOfDay(at(2025, 1, 31, 23, 30, 0), berlin), at(2025, 1, 31, 23, 0, 0));
    EXPECT_EQ(TimeText::startOfDay(at(2025, 1, 31, 23, 30, 0), QTimeZone::utc()),
              at(2025, 1, 31, 0, 0, 0));
    EXPECT_EQ(TimeText::startOfDay(at(2025, 1, 31, 0, 0, 0), QTimeZone::utc()),
              at(2025, 1, 31, 0, 0, 0));
}

// A moment that is no number of seconds writes no text rather than some other date.
TEST(TimeText, AMomentThatIsNoNumberWritesNothing) {
    const Date unreadable[] = {Date(std::nan("")), Date(std::numeric_limits<double>::infinity()),
                               Date(-std::numeric_limits<double>::infinity()), Date(1e300)};
    for (const Date date : unreadable) {
        EXPECT_FALSE(TimeText::localMoment(date).isValid()) << date.secondsSince1970;
        EXPECT_EQ(TimeText::shortTime(date), "") << date.secondsSince1970;
        EXPECT_EQ(TimeText::shortDateAndTime(date), "") << date.secondsSince1970;
        // Such a moment is in no day, so it is its own start.
        const double start = TimeText::startOfDay(date, QTimeZone::utc()).secondsSince1970;
        EXPECT_TRUE(std::isnan(date.secondsSince1970) ? std::isnan(start)
                                                      : start == date.secondsSince1970)
            << date.secondsSince1970;
    }
}

} // namespace
} // namespace orvane
