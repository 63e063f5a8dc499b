#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// The verdict of a code-signature check. This platform signs no code, so bundles read
// here are `unknown` unless a reader says otherwise.
enum class SignatureStatus {
    valid,
    invalid,
    unsigned_, // "unsigned" is a keyword
    unknown,
};

inline constexpr EnumText::Table<SignatureStatus, 4> signatureStatusTexts{{
    {SignatureStatus::valid, "valid"},
    {SignatureStatus::invalid, "invalid"},
    {SignatureStatus::unsigned_, "unsigned"},
    {SignatureStatus::unknown, "unknown"},
}};

inline constexpr auto allSignatureStatuses = EnumText::cases(signatureStatusTexts);

constexpr std::string_view rawValue(SignatureStatus status) {
    return EnumText::text(signatureStatusTexts, status);
}

constexpr std::optional<SignatureStatus> signatureStatus(std::string_view text) {
    return EnumText::find(signatureStatusTexts, text);
}

inline JSONValue toJSON(SignatureStatus status) {
    return JSONValue(rawValue(status));
}

inline SignatureStatus fromJSON(const JSONValue& value, std::type_identity<SignatureStatus>) {
    return EnumText::decode(signatureStatusTexts, value, "signature status");
}

} // namespace orvane
