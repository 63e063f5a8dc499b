#include "Platform/PersonUIDRange.hpp"

#include "Platform/SystemFiles.hpp"

#include <limits>
#include <optional>

namespace orvane::platform {

namespace {

// Far beyond any real file; a longer one is not login definitions.
constexpr std::size_t definitionsLimit = 1u << 20;

// A user id as the account tools read one (decimal or "0x" hexadecimal, in double quotes or
// not); the all-ones id means "no user" to the kernel, so it is none.
std::optional<std::uint32_t> userID(std::string_view word) {
    if (word.size() >= 2 && word.front() == '"' && word.back() == '"') {
        word = word.substr(1, word.size() - 2);
    }
    const auto number = SystemFiles::parseUnsigned(word);
    if (!number || *number >= std::numeric_limits<std::uint32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*number);
}

} // namespace

PersonUIDRange PersonUIDRange::fromLoginDefinitions(const std::string& path) {
    const auto text = SystemFiles::read(
        path, {.cap = definitionsLimit, .wholeOrNothing = true, .regularOnly = true});
    return text ? parse(*text) : PersonUIDRange{};
}

PersonUIDRange PersonUIDRange::parse(std::string_view text) {
    PersonUIDRange range;
    for (const std::string_view line : SystemFiles::lines(text)) {
        const auto words = SystemFiles::fields(line);
        // "KEY value", blanks around and between; what follows the value is ignored, as the
        // account tools ignore it. The last of a repeated key holds.
        if (words.size() < 2 || words[0].starts_with('#')) {
            continue;
        }
        if (words[0] == "UID_MIN") {
            range.first = userID(words[1]).value_or(PersonUIDRange{}.first);
        } else if (words[0] == "UID_MAX") {
            range.last = userID(words[1]).value_or(PersonUIDRange{}.last);
        }
    }
    return range.first <= range.last ? range : PersonUIDRange{};
}

} // namespace orvane::platform
