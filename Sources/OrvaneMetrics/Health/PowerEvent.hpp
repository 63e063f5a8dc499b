#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Time/DateForm.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace orvane {

// One sleep, wake, start or shutdown line of the system's power log.
struct PowerEvent {
    enum class Kind {
        sleep,
        wake,
        darkWake,
        boot,
        shutdown,
        restart,
    };

    // Second resolution, from the log's time stamp.
    Date time;
    Kind kind = Kind::sleep;
    // The log's description, at most 300 characters.
    std::string reason;
    std::optional<std::int64_t> chargePercent;
    std::optional<bool> onACPower;

    // Seconds since 1970 in the shortest form that reads back ("60.0"), "-" and the kind's
    // text; two events of one kind in one second share it.
    std::string id() const;

    friend bool operator==(const PowerEvent&, const PowerEvent&) = default;
};

inline constexpr EnumText::Table<PowerEvent::Kind, 6> powerEventKindTexts{{
    {PowerEvent::Kind::sleep, "sleep"},
    {PowerEvent::Kind::wake, "wake"},
    {PowerEvent::Kind::darkWake, "darkWake"},
    {PowerEvent::Kind::boot, "boot"},
    {PowerEvent::Kind::shutdown, "shutdown"},
    {PowerEvent::Kind::restart, "restart"},
}};

constexpr std::string_view rawValue(PowerEvent::Kind kind) {
    return EnumText::text(powerEventKindTexts, kind);
}

inline JSONValue toJSON(PowerEvent::Kind kind) {
    return JSONValue(rawValue(kind));
}

inline PowerEvent::Kind fromJSON(const JSONValue& value, std::type_identity<PowerEvent::Kind>) {
    return EnumText::decode(powerEventKindTexts, value, "power event kind");
}

JSONValue toJSON(const PowerEvent& event, DateForm dates = DateForm::secondsSince1970);
PowerEvent fromJSON(const JSONValue& value, std::type_identity<PowerEvent>);

} // namespace orvane
