/*
 * Stores a list of root paths as one line of JSON text and reads it back. Each root passes through
 * PathText in both directions, inside the JSON quoting, so encode and decode must change together.
 */
#include "OrvaneStorage/History/Internal/SnapshotRootsText.hpp"

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/JSON/PathText.hpp"

#include <array>
#include <cstdio>

namespace orvane::SnapshotRootsText {
namespace {

void appendEscaped(std::string& out, std::string_view text) {
    out.push_back('"');
    for (const char character : text) {
        switch (character) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        // JSON permits but does not require this escape: "/home/a" is written as "\/home\/a", and
        // a parser reads both forms alike.
        case '/':
            out += "\\/";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(character) < 0x20) {
                std::array<char, 7> escape{};
                std::snprintf(escape.data(), escape.size(), "\\u%04x",
                              static_cast<unsigned>(static_cast<unsigned char>(character)));
                out += escape.data();
            } else {
                out.push_back(character);
            }
        }
    }
    out.push_back('"');
}

} // namespace

std::string encode(const std::vector<std::string>& roots) {
    std::string out = "[";
    for (std::size_t index = 0; index < roots.size(); ++index) {
        if (index > 0) {
            out.push_back(',');
        }
        appendEscaped(out, PathText::encoded(roots[index]));
    }
    out.push_back(']');
    return out;
}

std::vector<std::string> decode(std::string_view text) {
    try {
        auto roots = JSONValue::parse(text).decode<std::vector<std::string>>();
        for (auto& root : roots) {
            auto path = PathText::decoded(root);
            // One root that cannot be decoded discards the whole list, so a caller never gets a
            // partial one; malformed JSON ends the same way.
            if (!path) {
                return {};
            }
            root = std::move(*path);
        }
        return roots;
    } catch (const JSONError&) {
        return {};
    }
}

} // namespace orvane::SnapshotRootsText
