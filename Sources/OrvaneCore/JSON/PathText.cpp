/*
 * Converts between raw path bytes and text that a JSON string can carry, without losing a byte.
 * Encoding has two outcomes, the path unchanged or a marked escaped form, and decoding tells them
 * apart by the first character alone. The member readers fetch text through JSONValue and pass it
 * to the decoder, so a malformed escape ends as a JSONDecodingError that names the key.
 */
#include "OrvaneCore/JSON/PathText.hpp"

#include "OrvaneCore/Text/UTF8.hpp"
#include "Platform/HexDigits.hpp"

#include <cstdint>

namespace orvane::PathText {

namespace {

constexpr char marker = '\0';
// Decoding reads back only the lower-case digits the escapes are written with.
constexpr std::string_view hexDigits = "0123456789abcdef";

// A leading NUL is refused even though it is valid UTF-8, because decoded would take it for the
// marker.
bool isItsOwnText(std::string_view path) {
    return (path.empty() || path.front() != marker) && isValidUTF8(path);
}

void appendEscaped(std::string& text, char byte) {
    text += "\\x";
    platform::appendHexDigits(text, static_cast<unsigned char>(byte));
}

std::optional<int> hexValue(char digit) {
    const auto at = hexDigits.find(digit);
    return at == std::string_view::npos ? std::nullopt : std::optional<int>(static_cast<int>(at));
}

std::string decodedMember(std::string_view text, std::string_view key) {
    auto path = decoded(text);
    if (!path) {
        throw JSONDecodingError("The member \"" + std::string(key) +
                                "\" is invalid: it is not a well-formed path.");
    }
    return std::move(*path);
}

} // namespace

std::string encoded(std::string_view path) {
    if (isItsOwnText(path)) {
        return std::string(path);
    }
    std::string text(1, marker);
    text.reserve(path.size() + 8);
    std::size_t at = 0;
    while (at < path.size()) {
        const std::size_t length = validSequenceLengthAt(path, at);
        // Escaping the backslash leaves every backslash in the marked form as the start of an
        // escape. The bytes 0x61, 0x5C, 0xFF become the marker, then a\x5c\xff.
        if (length == 0 || path[at] == '\\' || path[at] == '\0') {
            appendEscaped(text, path[at]);
            // Only one byte is skipped, so the byte after an invalid one is tried as the start of
            // a new sequence.
            at += 1;
        } else {
            text.append(path.substr(at, length));
            at += length;
        }
    }
    return text;
}

std::optional<std::string> decoded(std::string_view text) {
    if (text.empty() || text.front() != marker) {
        return std::string(text);
    }
    std::string path;
    path.reserve(text.size());
    std::size_t at = 1;
    while (at < text.size()) {
        const char character = text[at];
        // The encoder escapes each NUL in the path, so a second bare one cannot come from it.
        if (character == marker) {
            return std::nullopt;
        }
        if (character != '\\') {
            path += character;
            at += 1;
            continue;
        }
        // The length test comes first and keeps the three reads after the backslash inside the
        // text.
        if (text.size() - at < 4 || text[at + 1] != 'x') {
            return std::nullopt;
        }
        const auto high = hexValue(text[at + 2]);
        const auto low = hexValue(text[at + 3]);
        if (!high || !low) {
            return std::nullopt;
        }
        // For \xff both digits are 15, and 15 << 4 | 15 gives 255.
        path += static_cast<char>((*high << 4) | *low);
        at += 4;
    }
    return path;
}

JSONValue json(std::string_view path) {
    return JSONValue(encoded(path));
}

JSONValue json(const std::vector<std::string>& paths) {
    JSONValue::Array elements;
    elements.reserve(paths.size());
    for (const auto& path : paths) {
        elements.push_back(json(path));
    }
    return JSONValue(std::move(elements));
}

std::string requiredMember(const JSONValue& object, std::string_view key) {
    return decodedMember(object.requiredMember<std::string>(key), key);
}

std::optional<std::string> optionalMember(const JSONValue& object, std::string_view key) {
    const auto text = object.optionalMember<std::string>(key);
    if (!text) {
        return std::nullopt;
    }
    return decodedMember(*text, key);
}

std::optional<std::vector<std::string>> optionalListMember(const JSONValue& object,
                                                           std::string_view key) {
    auto texts = object.optionalMember<std::vector<std::string>>(key);
    if (!texts) {
        return std::nullopt;
    }
    for (auto& text : *texts) {
        // One malformed element throws and so fails the whole list; no shortened list is returned.
        text = decodedMember(text, key);
    }
    return texts;
}

} // namespace orvane::PathText
