#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace orvane {

// Who caused an audited change: the user asked for it, or the system did it on its own.
enum class AuditActor {
    user,
    system,
};

// Every case, in declaration order.
inline constexpr std::array<AuditActor, 2> allAuditActors{AuditActor::user, AuditActor::system};

constexpr std::string_view rawValue(AuditActor value) {
    switch (value) {
    case AuditActor::user:
        return "user";
    case AuditActor::system:
        return "system";
    }
    return "user";
}

// The case whose raw text is exactly `text` (case-sensitive), or nothing.
constexpr std::optional<AuditActor> auditActor(std::string_view text) {
    for (const auto value : allAuditActors) {
        if (rawValue(value) == text) {
            return value;
        }
    }
    return std::nullopt;
}

// JSON form: the raw text; any other text, or another kind of value, fails to decode.
inline JSONValue toJSON(AuditActor value) {
    return JSONValue(rawValue(value));
}

inline AuditActor fromJSON(const JSONValue& json, std::type_identity<AuditActor>) {
    const auto text = json.decode<std::string>();
    if (const auto value = auditActor(text)) {
        return *value;
    }
    throw JSONDecodingError("\"" + text + "\" is not a valid AuditActor.");
}

} // namespace orvane
