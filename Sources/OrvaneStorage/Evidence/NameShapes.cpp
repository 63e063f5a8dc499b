/*
 * Answers questions about a name from its text alone, without touching the disk. An extension
 * takes two steps: lowerCaseExtension cuts it off and lowers it, then fileKind looks it up exactly
 * as given, so "DMG" passed straight to fileKind finds nothing. The letters-and-digits form is
 * separate from both and serves as a comparison key.
 */
#include "OrvaneStorage/Evidence/NameShapes.hpp"

#include "OrvaneCore/Text/LetterCase.hpp"

#include <map>
#include <regex>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace orvane::NameShapes {

namespace {

const std::map<std::string, std::string, std::less<>>& fileKinds() {
    static const std::map<std::string, std::string, std::less<>> kinds = {
        {"dmg", "disk image"},
        {"iso", "disk image"},
        {"sparseimage", "disk image"},
        {"sparsebundle", "disk image"},
        {"pkg", "installer package"},
        {"xip", "installer archive"},
        {"ipsw", "device firmware"},
        {"zip", "archive"},
        {"tar", "archive"},
        {"gz", "archive"},
        {"tgz", "archive"},
        {"7z", "archive"},
        {"rar", "archive"},
        {"xz", "archive"},
        {"mov", "video"},
        {"mp4", "video"},
        {"mkv", "video"},
        {"avi", "video"},
        {"m4v", "video"},
        {"gguf", "model weights"},
        {"safetensors", "model weights"},
        {"bin", "binary data"},
        {"vmdk", "virtual disk"},
        {"qcow2", "virtual disk"},
        {"sql", "database dump"},
        {"sqlite", "database"},
        {"db", "database"},
        {"log", "log file"},
        {"bak", "backup copy"},
    };
    return kinds;
}

} // namespace

bool isBundleIDShaped(std::string_view name) {
    // The group must repeat at least twice, so "com.acme.editor" fits while "acme.editor", with
    // one dotted part, does not.
    static const std::regex shape(R"(^[A-Za-z][A-Za-z0-9\-]*(\.[A-Za-z0-9\-_]+){2,}$)");
    return std::regex_match(name.begin(), name.end(), shape);
}

std::optional<std::string> fileKind(std::string_view lowerCaseExtension) {
    const auto& kinds = fileKinds();
    if (const auto found = kinds.find(lowerCaseExtension); found != kinds.end()) {
        return found->second;
    }
    return std::nullopt;
}

std::optional<std::string> lowerCaseExtension(std::string_view name) {
    const auto dot = name.rfind('.');
    // A dot at position 0 marks a hidden file such as ".bashrc", not an extension. Only the last
    // dot counts: "archive.tar.gz" gives "gz".
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) {
        return std::nullopt;
    }
    return lowercased(name.substr(dot + 1));
}

std::string alnum(std::string_view text) {
    const std::string lower = lowercased(text);
    std::string kept;
    const auto length = static_cast<std::int32_t>(lower.size());
    std::int32_t offset = 0;
    while (offset < length) {
        const std::int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(lower.data(), offset, length, c);
        // U8_NEXT has moved offset past one code point and makes c negative for ill-formed bytes,
        // which are dropped. A kept character is copied as its bytes from start up to the new
        // offset.
        if (c >= 0 && (u_isalpha(c) || u_charType(c) == U_DECIMAL_DIGIT_NUMBER ||
                       u_charType(c) == U_LETTER_NUMBER || u_charType(c) == U_OTHER_NUMBER)) {
            kept.append(lower, static_cast<std::size_t>(start),
                        static_cast<std::size_t>(offset - start));
        }
    }
    return kept;
}

} // namespace orvane::NameShapes
