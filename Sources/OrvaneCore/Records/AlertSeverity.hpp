/*
 * Ties the alert severities to their raw texts through one table, which the text and JSON
 * conversions share.
 */
#pragma once

#include "OrvaneCore/Text/EnumText.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// How serious an alert is. Has no order of its own.
enum class AlertSeverity {
    info,
    warning,
    critical,
};

// toJSON writes these texts and fromJSON looks them up, so changing one leaves values stored under
// the old text without a match.
inline constexpr EnumText::Table<AlertSeverity, 3> alertSeverityTexts{{
    {AlertSeverity::info, "info"},
    {AlertSeverity::warning, "warning"},
    {AlertSeverity::critical, "critical"},
}};

inline constexpr auto allAlertSeverities = EnumText::cases(alertSeverityTexts);

constexpr std::string_view rawValue(AlertSeverity severity) {
    return EnumText::text(alertSeverityTexts, severity);
}

constexpr std::optional<AlertSeverity> alertSeverity(std::string_view text) {
    return EnumText::find(alertSeverityTexts, text);
}

inline JSONValue toJSON(AlertSeverity severity) {
    return JSONValue(rawValue(severity));
}

// The unnamed tag selects the overload by target type, since a return type alone cannot.
inline AlertSeverity fromJSON(const JSONValue& value, std::type_identity<AlertSeverity>) {
    return EnumText::decode(alertSeverityTexts, value, "alert severity");
}

} // namespace orvane
