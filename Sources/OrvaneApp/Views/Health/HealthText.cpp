/*
 * Turns health reports, thermal levels and sensor readings into the words, figures and tints that
 * the Health cards show. The functions keep no state and touch no widget: each result follows from
 * the arguments, and the current time is passed in as now. A missing measurement becomes an empty
 * optional or a left-out row, not a zero, so that a card can tell "not reported" from "none".
 */
#include "OrvaneApp/Views/Health/HealthText.hpp"

#include "OrvaneApp/Views/NumberText.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace orvane {

namespace {

std::string plural(long long count, const char* word) {
    // Only a count of exactly 1 goes without the "s": "1 day", "0 days", "2 days".
    return std::to_string(count) + " " + word + (count == 1 ? "" : "s");
}

} // namespace

std::string healthStatus(const std::optional<StorageHealthReport>& drive, ThermalStateLevel thermal,
                         const std::optional<PowerSummary>& power, Date now) {
    // The checks run from most to least urgent and the first match returns, so a failing drive
    // hides a hot computer, and either one drops the start-up sentence.
    if (drive && drive->verdict == StorageHealthReport::Verdict::failing) {
        return "The internal drive reports that it is failing. Back up now.";
    }
    if (thermal == ThermalStateLevel::serious || thermal == ThermalStateLevel::critical) {
        return "The computer is hot enough that the system slows it down to cool.";
    }
    // True only for a report that has arrived without a verdict. While no report is there yet,
    // drive is empty and the sentence is the general one.
    const bool driveUnreported =
        drive && (drive->verdict == StorageHealthReport::Verdict::notSupported ||
                  drive->verdict == StorageHealthReport::Verdict::unknown);
    std::string sentence = driveUnreported ? std::string(HealthText::driveUnreportedStatus)
                                           : std::string("Everything checks out.");
    if (power && power->bootTime) {
        // Counts full spans of 86,400 seconds since the start, not calendar dates: 200,000 seconds
        // are 2.3 spans and read "2 days ago".
        const long long days =
            wholePart((now.secondsSince1970 - power->bootTime->secondsSince1970) / 86'400);
        if (days < 1) {
            sentence += " The computer started today.";
        } else {
            sentence += " The computer started " + plural(days, "day") +
                        " ago and has been "
                        "running since.";
        }
    }
    return sentence;
}

CardHeaderLook cardHeaderLook(std::optional<bool> ok) {
    // Three states, not two: an empty ok means no verdict and gets neutral tints, so it must be
    // tested before *ok is read.
    if (!ok) {
        return {"checkmark.circle", HeaderTint::inkTertiary, HeaderTint::inkSecondary};
    }
    if (*ok) {
        return {"checkmark.circle", HeaderTint::good, HeaderTint::good};
    }
    return {"exclamationmark.triangle", HeaderTint::bad, HeaderTint::bad};
}

HeaderState driveHeader(const std::optional<StorageHealthReport>& report) {
    if (!report) {
        // No report yet: ok and badge stay empty while tick keeps its default of true, which sets
        // this state apart from the "No report" one below.
        return {};
    }
    switch (report->verdict) {
    case StorageHealthReport::Verdict::verified:
        return {true, "Verified"};
    case StorageHealthReport::Verdict::failing:
        return {false, "Failing"};
    case StorageHealthReport::Verdict::notSupported:
    case StorageHealthReport::Verdict::unknown:
        break;
    }
    return {std::nullopt, "No report", false};
}

std::optional<DriveLife> driveLife(const StorageHealthReport& report) {
    if (!report.percentageUsed) {
        return std::nullopt;
    }
    const double used = *report.percentageUsed;
    // The figure is rounded for display while the tint is chosen from the unrounded value, with
    // both limits belonging to the stronger tint. 72 gives "72%", a fraction of 0.72 and warn; 90
    // gives bad.
    return DriveLife{formattedNumber("%.0f%%", used), used / 100,
                     used >= 90   ? MeterTint::bad
                     : used >= 70 ? MeterTint::warn
                                  : MeterTint::good};
}

std::vector<HealthRow> driveRows(const StorageHealthReport& report) {
    std::vector<HealthRow> rows;
    // The order of these checks is the order of the rows on the card. Each figure is optional on
    // its own, so a sparse report gives a short list and an empty one gives no rows.
    if (report.dataWrittenBytes) {
        rows.push_back({"Written so far", Format::bytes(*report.dataWrittenBytes)});
    }
    if (report.availableSparePercent) {
        rows.push_back({"Spare blocks", formattedNumber("%.0f%%", *report.availableSparePercent)});
    }
    if (report.temperatureCelsius) {
        rows.push_back({"Temperature", degreesText(*report.temperatureCelsius)});
    }
    if (const auto hours = report.powerOnHours) {
        rows.push_back({"Switched on for",
                        *hours >= 48 ? std::to_string(wholePart(*hours / 24)) + " days in all"
                                     : std::to_string(wholePart(*hours)) + " hours in all"});
    }
    if (report.unsafeShutdowns) {
        rows.push_back(
            {"Unexpected power losses", std::to_string(wholePart(*report.unsafeShutdowns))});
    }
    // Unlike the power losses above, which show even at 0, errors get a row only when there are
    // some.
    if (report.mediaErrors && *report.mediaErrors > 0) {
        rows.push_back({"Read and write errors", std::to_string(wholePart(*report.mediaErrors))});
    }
    return rows;
}

std::optional<std::string> driveUnreportedLine(const StorageHealthReport& report) {
    const bool noVerdict = report.verdict == StorageHealthReport::Verdict::notSupported ||
                           report.verdict == StorageHealthReport::Verdict::unknown;
    return noVerdict ? std::optional<std::string>(HealthText::driveUnreported) : std::nullopt;
}

std::optional<std::string> driveNote(const StorageHealthReport& report) {
    const bool noVerdict = report.verdict == StorageHealthReport::Verdict::notSupported ||
                           report.verdict == StorageHealthReport::Verdict::unknown;
    // With a verdict the note is dropped even when it has text. An empty note gives no value, so
    // the caller does not add a blank label.
    if (!noVerdict || report.note.empty()) {
        return std::nullopt;
    }
    return report.note;
}

std::string sensorGroupName(SensorGroup group) {
    switch (group) {
    case SensorGroup::cpu:
        return "Processor";
    case SensorGroup::gpu:
        return "Graphics";
    case SensorGroup::ssd:
        return "Drive";
    case SensorGroup::battery:
        return "Battery";
    case SensorGroup::soc:
    case SensorGroup::other:
        break;
    }
    std::string name(rawValue(group));
    if (!name.empty()) {
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char may hold. The check above keeps an empty name from being indexed.
        name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    }
    return name;
}

std::vector<SensorGroupSummary> sensorSummaries(const std::vector<SensorReading>& sensors) {
    std::vector<SensorGroupSummary> summaries;
    // Walking the group table on the outside, not the sensors, fixes the order of the columns
    // however the sensors arrive.
    for (const auto& entry : sensorGroupTexts) {
        const SensorGroup group = entry.first;
        std::vector<double> readings;
        for (const auto& sensor : sensors) {
            if (sensor.group == group) {
                readings.push_back(sensor.celsius);
            }
        }
        // Besides leaving out a group without sensors, this protects the next step: on an empty
        // range minmax_element returns the end iterator, which must not be dereferenced.
        if (readings.empty()) {
            continue;
        }
        const auto [coolest, hottest] = std::minmax_element(readings.begin(), readings.end());
        // Readings of 41, 58 and 49 give "58 °C" as the hottest and "3 sensors, from 41" as the
        // detail.
        summaries.push_back({group, sensorGroupName(group), degreesText(*hottest),
                             plural(static_cast<long long>(readings.size()), "sensor") + ", from " +
                                 formattedNumber("%.0f", *coolest)});
    }
    return summaries;
}

std::vector<SensorReading> sensorsHottestFirst(const std::vector<SensorReading>& sensors) {
    auto sorted = sensors;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.celsius > b.celsius; });
    return sorted;
}

std::string sensorsToggleText(bool showingAll, std::size_t count) {
    return showingAll ? HealthText::sensorsSummary : "All " + std::to_string(count);
}

std::string degreesText(double celsius) {
    return formattedNumber("%.0f °C", celsius);
}

std::string historyIdentity(std::string_view rangeRawValue, Date now) {
    // Dividing by 30 gives the same number for a whole step: seconds 990 to 1,019 give 33, and
    // 1,020 gives 34. The bar keeps the range and the number apart.
    return std::string(rangeRawValue) + "|" + std::to_string(wholePart(now.secondsSince1970 / 30));
}

} // namespace orvane
