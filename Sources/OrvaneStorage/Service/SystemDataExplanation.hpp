#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// Why the space a volume reports as used exceeds what the last scan attributed to files:
// a list of reasons, few of them measured, and one sentence with the three figures. It
// explains the remainder; it does not measure it.
struct SystemDataExplanation {
    // One reason.
    struct Part {
        std::string label;
        // Only for measured reasons.
        std::optional<std::int64_t> bytes;
        bool measured = false;
        std::string detail;

        friend bool operator==(const Part&, const Part&) = default;
    };

    // Total minus available, never below 0.
    std::int64_t volumeUsed = 0;
    // As the scan gave it.
    std::int64_t attributedByScan = 0;
    // Used minus attributed, never below 0.
    std::int64_t unattributed = 0;
    std::vector<Part> parts;
    std::string summary;

    friend bool operator==(const SystemDataExplanation&, const SystemDataExplanation&) = default;
};

// Keys equal the field names; a part's "bytes" is left out when absent.
JSONValue toJSON(const SystemDataExplanation::Part& part);
SystemDataExplanation::Part fromJSON(const JSONValue& json,
                                     std::type_identity<SystemDataExplanation::Part>);
JSONValue toJSON(const SystemDataExplanation& explanation);
SystemDataExplanation fromJSON(const JSONValue& json, std::type_identity<SystemDataExplanation>);

} // namespace orvane
