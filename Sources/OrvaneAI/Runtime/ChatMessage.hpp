#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace orvane {

// One turn of a conversation with a language model.
struct ChatMessage {
    enum class Role {
        system,
        user,
        assistant,
    };

    Role role = Role::user;
    std::string content;

    friend bool operator==(const ChatMessage&, const ChatMessage&) = default;
};

inline constexpr EnumText::Table<ChatMessage::Role, 3> chatRoleTexts{{
    {ChatMessage::Role::system, "system"},
    {ChatMessage::Role::user, "user"},
    {ChatMessage::Role::assistant, "assistant"},
}};

constexpr std::string_view rawValue(ChatMessage::Role role) {
    return EnumText::text(chatRoleTexts, role);
}

constexpr std::optional<ChatMessage::Role> chatRole(std::string_view text) {
    return EnumText::find(chatRoleTexts, text);
}

inline JSONValue toJSON(ChatMessage::Role role) {
    return JSONValue(rawValue(role));
}

inline ChatMessage::Role fromJSON(const JSONValue& value, std::type_identity<ChatMessage::Role>) {
    return EnumText::decode(chatRoleTexts, value, "role");
}

// {"content": …, "role": …}
JSONValue toJSON(const ChatMessage& message);
// Both keys required; "role" one of the three texts exactly, "content" a string. Anything else
// throws JSONDecodingError.
ChatMessage fromJSON(const JSONValue& value, std::type_identity<ChatMessage>);

// The messages of a JSON array of such objects, as the raw-generation command reads them.
std::vector<ChatMessage> chatMessagesFromJSON(std::string_view text);

} // namespace orvane
