/*
 * Builds the Home screen's sentences and figures from counts, scan progress, dates and change
 * lines. The functions keep no state and leave number, byte and date formats to Qt and the shared
 * text helpers.
 */
#include "OrvaneApp/Views/Home/HomeText.hpp"

#include "OrvaneApp/Text/TimeText.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <QLocale>
#include <cmath>

namespace orvane {

std::string recoveredPoliciesMessage(std::int64_t count) {
    // Only exactly 1 takes the singular, so 0 would read "0 process limits were".
    return "Kestrin did not shut down cleanly; " + std::to_string(count) + " process " +
           (count == 1 ? "limit was" : "limits were") + " put back to normal at launch.";
}

std::string scanProgressDetail(const ScanProgress& progress) {
    return QLocale().toString(static_cast<qlonglong>(progress.itemsScanned)).toStdString() +
           " items read so far. Scanning only reads; the AI looks at the result when it is done.";
}

std::string scanProgressFigure(const ScanProgress& progress) {
    return Format::bytes(progress.bytesAllocated);
}

std::string alertTime(Date createdAt) {
    // Infinite dates get the dash as well as NaN.
    if (!std::isfinite(createdAt.secondsSince1970)) {
        return "—";
    }
    return TimeText::shortTime(createdAt);
}

RecentLineText recentLineText(const ChangeText::DayLine& line,
                              const ChangeText::Calendar& calendar) {
    // The separator is empty without a size, so the sentence does not end in a comma.
    return {ChangeText::dayName(line.day, false, calendar), line.text,
            line.bold.empty() ? std::string() : std::string(", "), line.bold};
}

} // namespace orvane
