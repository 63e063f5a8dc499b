/*
 * Turns stored settings and live figures into the words the Settings screen shows, and reads the
 * library names out of the notices text. The functions are free and keep no state of their own, so
 * they can be called in any order. Slider and retention values first pass through shownOrDefault;
 * a slider text then drops the fraction with wholeNumber, while a retention row looks the value up
 * among its options. The list noticeLibraries returns is what builtWithLine joins into one
 * sentence.
 */
#include "OrvaneApp/Views/Settings/SettingsText.hpp"

#include "OrvaneAI/Cloud/CloudProviderDetails.hpp"
#include "OrvaneCore/Text/Format.hpp"

#include <QLocale>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orvane::SettingsText {

namespace {

// The separators follow the default QLocale, so 100000 reads "100,000" for one user and "100.000"
// for another.
std::string grouped(std::int64_t number) {
    return QLocale().toString(static_cast<qlonglong>(number)).toStdString();
}

} // namespace

double shownOrDefault(double value, double fallback) {
    return std::isfinite(value) && value > 0 ? value : fallback;
}

std::int64_t wholeNumber(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    // 2^63 is exactly representable; anything at or beyond it saturates.
    constexpr double limit = 9'223'372'036'854'775'808.0;
    // The largest 64-bit integer is 2^63 - 1, so 2^63 itself must saturate too: casting it would
    // be undefined behaviour.
    if (value >= limit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    // The comparison is strict because -2^63 is itself a valid 64-bit integer and can go through
    // the cast below.
    if (value < -limit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(std::trunc(value));
}

// The fallback is chosen before the fraction is dropped: NaN with a fallback of 15 gives "15s",
// but 0.5 is above 0 and so gives "0s".
std::string sliderValue(double value, double fallback, std::string_view unit) {
    return std::to_string(wholeNumber(shownOrDefault(value, fallback))) + std::string(unit);
}

bool metricOn(const std::vector<std::string>& chosen, std::string_view id) {
    return std::find(chosen.begin(), chosen.end(), id) != chosen.end();
}

std::vector<std::string> withMetric(std::vector<std::string> chosen, std::string_view id, bool on) {
    if (on) {
        if (!metricOn(chosen, id)) {
            chosen.emplace_back(id);
        }
    } else {
        std::erase(chosen, std::string(id));
    }
    return chosen;
}

// For the raw samples row, a stored 7200 adds a fourth entry after the three options. A stored 0
// becomes the fallback 21600, which is already an option, so nothing is added. The match is exact,
// which works because the options are whole seconds that a double holds precisely.
std::vector<Entry> retentionEntries(const RetentionRow& row, double stored) {
    std::vector<Entry> entries;
    const double shown = shownOrDefault(stored, row.fallback);
    bool listed = false;
    for (const auto& option : row.options) {
        entries.push_back({option.value, option.label});
        listed = listed || option.value == shown;
    }
    if (!listed) {
        entries.push_back({shown, Format::duration(shown)});
    }
    return entries;
}

std::string keepDays(std::int64_t days) {
    return "Keep quarantined items for " + std::to_string(days) + " days";
}

std::optional<std::size_t> optionIndex(std::span<const Option> options, double value) {
    for (std::size_t index = 0; index < options.size(); ++index) {
        if (options[index].value == value) {
            return index;
        }
    }
    return std::nullopt;
}

std::string profileLabel(PerformanceProfileID profile) {
    switch (profile) {
    case PerformanceProfileID::balanced:
        return "Balanced";
    case PerformanceProfileID::batterySaver:
        return "Battery Saver";
    case PerformanceProfileID::quietCool:
        return "Quiet / Cool";
    case PerformanceProfileID::performance:
        return "Performance";
    case PerformanceProfileID::developer:
        return "Developer";
    case PerformanceProfileID::custom:
        return "Custom";
    }
    // Reached only by a number outside the enumerators. Leaving out a default label lets the
    // compiler warn when a new profile has no text.
    return {};
}

CloudProvider currentProvider(std::string_view stored) {
    return cloudProvider(stored).value_or(CloudProvider::custom);
}

std::string modelPlaceholder(CloudProvider provider) {
    const auto suggested = suggestedModel(provider);
    return suggested.empty() ? std::string("model id") : std::string(suggested);
}

std::string cloudHint(CloudProvider provider) {
    std::string hint = "Model: " + std::string(modelHint(provider));
    const auto suggested = suggestedModel(provider);
    if (!suggested.empty()) {
        hint += ". Left empty, " + std::string(suggested) + " is used";
    }
    return hint + ".";
}

std::string keyPlaceholder(bool keyStored) {
    return keyStored ? "Stored in keyring" : "Paste key";
}

std::vector<std::pair<std::int64_t, std::string>> tokenLimitRows(std::int64_t stored) {
    std::vector<std::pair<std::int64_t, std::string>> rows;
    for (const std::int64_t limit : tokenLimits) {
        // Zero stands for no limit, in agreement with cloudUsageLine, which leaves out the limit
        // for values of 0 or less.
        rows.emplace_back(limit, limit == 0 ? std::string("No limit") : grouped(limit) + " tokens");
    }
    if (std::find(tokenLimits.begin(), tokenLimits.end(), stored) == tokenLimits.end()) {
        rows.emplace_back(stored, grouped(stored) + " tokens");
    }
    return rows;
}

std::string cloudUsageLine(std::int64_t used, std::int64_t limit, CloudLimitPeriod period) {
    const bool daily = period == CloudLimitPeriod::day;
    const std::string head = std::string("Used ") + (daily ? "today" : "this month") +
                             " through Kestrin: " + grouped(used) + " tokens";
    if (limit <= 0) {
        return head + ". Without a limit, every request is sent.";
    }
    return head + " of " + grouped(limit) +
           ". When the limit is reached, the local model (or the rules) takes over until the "
           "next " +
           (daily ? "day" : "month") + ".";
}

std::string helperStatus(bool installed) {
    return installed ? "Installed" : "Not installed";
}

std::string appVersion(const std::optional<std::string>& shortVersion,
                       const std::optional<std::string>& build) {
    // The build number is added independently of the version, so a build of "212" without a
    // version reads "dev (212)".
    const std::string version = shortVersion.value_or("dev");
    return build ? version + " (" + *build + ")" : version;
}

std::string usesNow(double cpuPercent, std::uint64_t residentBytes) {
    char figure[64];
    // The buffer size bounds the write, so an enormous finite figure is cut short instead of
    // overrunning. NaN and infinity are printed as 0.0.
    std::snprintf(figure, sizeof figure, "%.1f%% of one core, ",
                  std::isfinite(cpuPercent) ? cpuPercent : 0.0);
    return figure + Format::bytes(residentBytes);
}

std::string measuringTakes(double milliseconds) {
    char figure[64];
    std::snprintf(figure, sizeof figure, "%.1f ms each time",
                  std::isfinite(milliseconds) ? milliseconds : 0.0);
    return figure;
}

AboutLevelLook aboutLevelLook(SupportLevel level) {
    switch (level) {
    case SupportLevel::supported:
        return {"checkmark.circle.fill", true, false};
    case SupportLevel::partial:
        return {"circle.lefthalf.filled", false, false};
    case SupportLevel::needsPermission:
        return {"lock.circle", false, true};
    case SupportLevel::unsupported:
    case SupportLevel::unknown:
        return {"minus.circle", false, false};
    }
    return {"minus.circle", false, false};
}

std::vector<NoticeLibrary> noticeLibraries(std::string_view notices) {
    constexpr std::string_view heading = "## ";
    // The dash is matched as bytes: in UTF-8 it takes three, five with its spaces, and dash.size()
    // below skips exactly those.
    constexpr std::string_view dash = " \u2014 ";
    std::vector<NoticeLibrary> libraries;
    while (!notices.empty()) {
        const auto end = std::min(notices.find('\n'), notices.size());
        std::string_view line = notices.substr(0, end);
        // A last line without a newline has end equal to the size, so end + 1 is capped; removing
        // more than the view holds would be undefined. Either way the view shrinks, which ends the
        // loop.
        notices.remove_prefix(std::min(end + 1, notices.size()));
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Deeper headings are skipped as well: "### " has a third # where the prefix needs a
        // space.
        if (!line.starts_with(heading)) {
            continue;
        }
        line.remove_prefix(heading.size());
        const auto split = line.find(dash);
        NoticeLibrary library;
        // Without a dash, split is npos and substr takes the whole rest of the heading as the
        // name.
        library.name = std::string(line.substr(0, split));
        if (split != std::string_view::npos) {
            library.licence = std::string(line.substr(split + dash.size()));
        }
        if (!library.name.empty()) {
            libraries.push_back(std::move(library));
        }
    }
    return libraries;
}

std::string builtWithLine(const std::vector<NoticeLibrary>& libraries) {
    std::string line;
    for (std::size_t index = 0; index < libraries.size(); ++index) {
        const auto& library = libraries[index];
        // The first test wins, so a single library gets "Built with " and not " and ". Three give
        // "Built with A, B and C."
        line += index == 0 ? "Built with " : index + 1 == libraries.size() ? " and " : ", ";
        line += library.name;
        if (!library.licence.empty()) {
            line += " (" + library.licence + ")";
        }
    }
    return line.empty() ? line : line + ".";
}

} // namespace orvane::SettingsText
