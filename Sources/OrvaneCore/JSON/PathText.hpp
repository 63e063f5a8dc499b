#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// File names and paths as JSON text, kept byte for byte.
//
// A name here is any bytes but "/" and NUL, and JSON text is UTF-8, so a name that is not
// UTF-8 cannot be written as itself: a writer that repairs it stores another name. A path
// that is valid UTF-8 and does not begin with NUL is written as itself, so documents of such
// paths read as they always did. Any other path is written as one NUL (which no path can
// begin with) followed by its bytes, where each byte of an invalid sequence, each NUL and
// each backslash is written as "\x" and two lower-case hexadecimal digits: the bytes 0x66,
// 0xFF become "\u0000f\\xff" in the JSON document.
namespace orvane::PathText {

// The text that stands for `path` in a JSON string; always valid UTF-8.
std::string encoded(std::string_view path);

// The path that `text` stands for; none when it begins with NUL but the rest is not a
// well-formed escaped form.
std::optional<std::string> decoded(std::string_view text);

JSONValue json(std::string_view path);
JSONValue json(const std::vector<std::string>& paths);

// The member `key` of an object read back as a path, as JSONValue's members are read: a
// missing member or null is absent for the optional forms and an error for the required one.
// Throw JSONDecodingError when the member is not text or not a well-formed escaped form.
std::string requiredMember(const JSONValue& object, std::string_view key);
std::optional<std::string> optionalMember(const JSONValue& object, std::string_view key);
std::optional<std::vector<std::string>> optionalListMember(const JSONValue& object,
                                                           std::string_view key);

} // namespace orvane::PathText
