#include "OrvaneAI/Runtime/ChatMessage.hpp"

namespace orvane {

JSONValue toJSON(const ChatMessage& message) {
    return JSONValue::object({{"role", toJSON(message.role)}, {"content", message.content}});
}

ChatMessage fromJSON(const JSONValue& value, std::type_identity<ChatMessage>) {
    // requiredMember would take a JSON null as missing too, which is what strict decoding wants.
    return ChatMessage{value.requiredMember<ChatMessage::Role>("role"),
                       value.requiredMember<std::string>("content")};
}

std::vector<ChatMessage> chatMessagesFromJSON(std::string_view text) {
    return JSONValue::parse(text).decode<std::vector<ChatMessage>>();
}

} // namespace orvane
