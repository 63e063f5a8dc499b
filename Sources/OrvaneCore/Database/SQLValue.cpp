/*
 * Reads a stored value as one requested type by testing the variant's active case with
 * std::get_if, which yields null on a mismatch instead of throwing.
 */
#include "OrvaneCore/Database/SQLValue.hpp"

#include "OrvaneCore/Text/NumericConversion.hpp"

namespace orvane {

std::optional<std::int64_t> SQLValue::intValue() const {
    if (const auto* integer = std::get_if<std::int64_t>(&storage_)) {
        return *integer;
    }
    if (const auto* real = std::get_if<double>(&storage_)) {
        // A plain cast of NaN or an out-of-range double would be undefined behaviour.
        return saturatingInt64(*real);
    }
    return std::nullopt;
}

std::optional<double> SQLValue::doubleValue() const {
    if (const auto* real = std::get_if<double>(&storage_)) {
        return *real;
    }
    if (const auto* integer = std::get_if<std::int64_t>(&storage_)) {
        // Beyond 2^53 this can round: 9007199254740993 becomes 9007199254740992.
        return static_cast<double>(*integer);
    }
    return std::nullopt;
}

std::optional<std::string> SQLValue::textValue() const {
    if (const auto* text = std::get_if<std::string>(&storage_)) {
        return *text;
    }
    return std::nullopt;
}

std::optional<SQLValue::Blob> SQLValue::blobValue() const {
    if (const auto* blob = std::get_if<Blob>(&storage_)) {
        return *blob;
    }
    return std::nullopt;
}

} // namespace orvane
