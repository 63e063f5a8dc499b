/*
 * Describes the outcome of a drive check and the text form of its verdict. One table pairs each
 * verdict with its text, and the conversions in both directions read that table, so writing and
 * reading cannot drift apart. The report's own JSON conversions use the verdict's conversions for
 * that one member.
 */
#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Time/DateForm.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace orvane {

// The drive-health verdict of one volume's drive and the drive's own figures.
struct StorageHealthReport {
    enum class Verdict {
        verified,
        failing,
        notSupported,
        unknown,
    };

    // A report that nobody has filled in claims nothing about the drive.
    Verdict verdict = Verdict::unknown;
    std::optional<std::string> device;
    std::optional<bool> isSolidState;
    std::optional<bool> isInternal;
    // The figures are separately optional: a drive may report some and not others, and an absent
    // one must not be read as zero.
    std::optional<double> percentageUsed;
    std::optional<double> availableSparePercent;
    std::optional<double> temperatureCelsius;
    std::optional<double> powerOnHours;
    std::optional<double> powerCycles;
    std::optional<double> unsafeShutdowns;
    std::optional<double> mediaErrors;
    std::optional<double> dataWrittenBytes;
    Date checkedAt;
    // One sentence for the user.
    std::string note;

    // The time of the check takes part too, so two checks with equal figures made at different
    // times compare unequal.
    friend bool operator==(const StorageHealthReport&, const StorageHealthReport&) = default;
};

// A new verdict needs a row here and a higher table size. The texts are what gets stored in JSON,
// so changing one affects the reading of existing documents.
inline constexpr EnumText::Table<StorageHealthReport::Verdict, 4> storageHealthVerdictTexts{{
    {StorageHealthReport::Verdict::verified, "verified"},
    {StorageHealthReport::Verdict::failing, "failing"},
    {StorageHealthReport::Verdict::notSupported, "notSupported"},
    {StorageHealthReport::Verdict::unknown, "unknown"},
}};

constexpr std::string_view rawValue(StorageHealthReport::Verdict verdict) {
    return EnumText::text(storageHealthVerdictTexts, verdict);
}

constexpr std::optional<StorageHealthReport::Verdict> storageHealthVerdict(std::string_view text) {
    return EnumText::find(storageHealthVerdictTexts, text);
}

inline JSONValue toJSON(StorageHealthReport::Verdict verdict) {
    return JSONValue(rawValue(verdict));
}

// The tag argument carries the wanted result type, since overloads cannot differ by return type
// alone.
inline StorageHealthReport::Verdict fromJSON(const JSONValue& value,
                                             std::type_identity<StorageHealthReport::Verdict>) {
    return EnumText::decode(storageHealthVerdictTexts, value, "drive health verdict");
}

JSONValue toJSON(const StorageHealthReport& report, DateForm dates = DateForm::secondsSince1970);
StorageHealthReport fromJSON(const JSONValue& value, std::type_identity<StorageHealthReport>);

} // namespace orvane
