#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string_view>
#include <type_traits>

namespace orvane {

// Who caused an audited change: the user asked for it, or the system did it on its own.
enum class AuditActor {
    user,
    system,
};

inline constexpr EnumText::Table<AuditActor, 2> auditActorTexts{{
    {AuditActor::user, "user"},
    {AuditActor::system, "system"},
}};

inline constexpr auto allAuditActors = EnumText::cases(auditActorTexts);

constexpr std::string_view rawValue(AuditActor actor) {
    return EnumText::text(auditActorTexts, actor);
}

// The case whose raw text is exactly `text` (case-sensitive), or nothing.
constexpr std::optional<AuditActor> auditActor(std::string_view text) {
    return EnumText::find(auditActorTexts, text);
}

inline JSONValue toJSON(AuditActor actor) {
    return JSONValue(rawValue(actor));
}

inline AuditActor fromJSON(const JSONValue& value, std::type_identity<AuditActor>) {
    return EnumText::decode(auditActorTexts, value, "audit actor");
}

} // namespace orvane
