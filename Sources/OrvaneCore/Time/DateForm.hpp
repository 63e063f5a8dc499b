#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"

namespace orvane {

// How the document that carries a record writes its dates. Stored documents use seconds
// since 1970 as a number; documents printed for people and agents use ISO 8601 text.
// Reading accepts either form, whichever the document holds.
enum class DateForm {
    secondsSince1970,
    iso8601,
};

inline JSONValue encodeDate(Date date, DateForm form) {
    if (form == DateForm::iso8601) {
        return JSONValue::from(date);
    }
    return JSONValue::from(date.secondsSince1970);
}

} // namespace orvane
