#pragma once

#include "OrvaneCore/Database/SQLValue.hpp"

#include <cstdint>
#include <string>
#include <variant>

// Lenient reads of stored values: a value of another storage class than the column's own
// takes the caller's default instead of being converted, so damaged rows never fail a read.
namespace orvane::RowDecoding {

// Only an integer counts; a real, a text or a null gives the default.
inline std::int64_t integerOr(const SQLValue& value, std::int64_t fallback) {
    const auto* integer = std::get_if<std::int64_t>(&value.storage());
    return integer != nullptr ? *integer : fallback;
}

// An integer or a real.
inline double numberOr(const SQLValue& value, double fallback) {
    if (const auto* integer = std::get_if<std::int64_t>(&value.storage())) {
        return static_cast<double>(*integer);
    }
    if (const auto* real = std::get_if<double>(&value.storage())) {
        return *real;
    }
    return fallback;
}

inline std::string textOr(const SQLValue& value, const std::string& fallback) {
    const auto* text = std::get_if<std::string>(&value.storage());
    return text != nullptr ? *text : fallback;
}

} // namespace orvane::RowDecoding
