/*
 * Builds the text identity of a power event and converts the event to JSON and back. The date form
 * affects only how the time is written; the reader takes no form and leaves the decoding to the
 * Date conversion.
 */
#include "OrvaneMetrics/Health/PowerEvent.hpp"

#include "OrvaneMetrics/Internal/RecordJSON.hpp"

#include <charconv>
#include <cmath>

namespace orvane {

std::string PowerEvent::id() const {
    char buffer[64];
    const double seconds = time.secondsSince1970;
    // Without a precision, to_chars gives the shortest text that reads back to the same double,
    // whatever the locale. It writes no terminating zero, so the string must end at result.ptr.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    std::string text(buffer, result.ptr);
    // An integral value keeps a trailing ".0", as in "60.0".
    if (std::isfinite(seconds) && text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text + "-" + std::string(rawValue(kind));
}

JSONValue toJSON(const PowerEvent& event, DateForm dates) {
    JSONValue::Object members{
        {"time", encodeDate(event.time, dates)},
        {"kind", toJSON(event.kind)},
        {"reason", event.reason},
    };
    RecordJSON::putOptional(members, "chargePercent", event.chargePercent);
    RecordJSON::putOptional(members, "onACPower", event.onACPower);
    return JSONValue(std::move(members));
}

PowerEvent fromJSON(const JSONValue& value, std::type_identity<PowerEvent>) {
    // Initialised by position, in the order of the struct's fields.
    return PowerEvent{
        value.requiredMember<Date>("time"),
        value.requiredMember<PowerEvent::Kind>("kind"),
        value.requiredMember<std::string>("reason"),
        value.optionalMember<std::int64_t>("chargePercent"),
        value.optionalMember<bool>("onACPower"),
    };
}

} // namespace orvane
