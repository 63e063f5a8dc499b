/*
 * Converts the charge configuration to its line-based text and back. Writing emits the limit and
 * the discharge flag in every case, the travel time only when it is set. Reading starts from the
 * defaults and lets each usable line overwrite one member, so a missing line leaves the default in
 * place.
 */
#include "OrvaneCharge/ChargeConfig.hpp"

#include "Platform/WholeNumber.hpp"

#include <vector>

namespace orvane {

namespace {

bool isSpaceSeparator(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmedValue(std::string_view value) {
    while (!value.empty() && isSpaceSeparator(value.front())) {
        value.remove_prefix(1);
    }
    while (!value.empty() && isSpaceSeparator(value.back())) {
        value.remove_suffix(1);
    }
    return value;
}

} // namespace

std::string ChargeConfig::fileContents() const {
    std::string text = "limit=" + std::to_string(sanitize(limit)) + "\n";
    text += dischargeToLimit ? "discharge=1\n" : "discharge=0\n";
    if (travelUntil) {
        text += "travel_until=" + std::to_string(travelUntil->wholeSeconds()) + "\n";
    }
    return text;
}

ChargeConfig ChargeConfig::parse(std::string_view text) {
    ChargeConfig config;
    std::size_t start = 0;
    // Text ending in a line feed gives one last empty line, which is skipped: for "limit=80\n", of
    // size 9, start becomes 9, then 10, and the loop ends.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // A line that begins with "=" has no key: its first piece is dropped.
        while (!line.empty() && line.front() == '=') {
            line.remove_prefix(1);
        }
        const std::size_t equals = line.find('=');
        if (line.empty() || equals == std::string_view::npos || equals + 1 == line.size()) {
            continue;
        }
        // Only the value is trimmed: "limit= 80" counts, while "limit =80" has the key "limit "
        // and is ignored.
        const std::string_view key = line.substr(0, equals);
        const auto value =
            platform::signedWholeNumber<std::int64_t>(trimmedValue(line.substr(equals + 1)));
        if (!value) {
            continue;
        }
        if (key == "limit") {
            // A number out of range still overrides: "limit=80" followed by "limit=120" ends at 0.
            config.limit = sanitize(*value);
        } else if (key == "discharge") {
            config.dischargeToLimit = *value == 1;
        } else if (key == "travel_until") {
            config.travelUntil =
                *value >= 1 ? std::optional(Date(static_cast<double>(*value))) : std::nullopt;
        }
    }
    return config;
}

} // namespace orvane
