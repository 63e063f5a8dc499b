#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/MetricStatus.hpp"
#include "OrvaneCore/Records/Provenance.hpp"

#include <optional>
#include <string>
#include <type_traits>

namespace orvane {

// One measured figure: an optional number with its unit, where it came from, whether it can
// be trusted or why it is missing, when it was read, and an optional remark.
struct Reading {
    std::optional<double> value;
    std::string unit;
    Provenance provenance;
    MetricStatus status;
    Date sampledAt;
    std::optional<std::string> note;

    // A reading that has a number.
    Reading(double value, std::string unit, Provenance provenance, MetricStatus status,
            Date sampledAt, std::optional<std::string> note = std::nullopt);

    // Readings without a number, taken now; `reason` is the sentence the screens show.
    static Reading unsupported(std::string reason, std::string unit, Provenance provenance,
                               const Clock& clock = systemClock());
    static Reading unavailable(std::string reason, std::string unit, Provenance provenance,
                               const Clock& clock = systemClock());

    // Every field equal; values and notes both absent or both present and equal.
    friend bool operator==(const Reading&, const Reading&) = default;
};

// "value" and "note" are left out when absent; "sampledAt" takes the document's date form.
JSONValue toJSON(const Reading& reading, DateForm dates = DateForm::secondsSince1970);
// A missing or null "value" or "note" reads as absent; the other four members are required.
Reading fromJSON(const JSONValue& value, std::type_identity<Reading>);

} // namespace orvane
