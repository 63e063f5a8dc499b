/*
 * Finds the maker in a dotted identifier by lowering its case, splitting it at the dots, stripping
 * known additions from both ends and taking the label after the top-level one. Anything that does
 * not then look like reverse DNS, or whose second label is too short or too general, gives
 * nothing.
 */
#include "OrvaneStorage/Planner/VendorLabel.hpp"

#include "OrvaneCore/Text/LetterCase.hpp"
#include "OrvaneStorage/Content/UnicodeText.hpp"

#include <algorithm>
#include <array>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <vector>

namespace orvane::VendorLabel {

namespace {

// Only these openings count as reverse DNS, so an ordinary dotted file name such as
// "notes.old.txt" names no maker.
constexpr std::array<std::string_view, 16> topLevelLabels{"com", "org", "net", "io", "dev", "co",
                                                          "ai",  "de",  "ltd", "hu", "app", "us",
                                                          "uk",  "me",  "eu",  "tv"};

// Exactly ten code points, each a letter or a number: a signing team's prefix.
bool isTeamPrefix(std::string_view piece) {
    std::int32_t at = 0;
    const auto length = static_cast<std::int32_t>(piece.size());
    int count = 0;
    while (at < length) {
        UChar32 scalar = 0;
        U8_NEXT(piece.data(), at, length, scalar);
        // U8_NEXT moves `at` forward and gives a negative value for malformed UTF-8, which rules
        // the piece out.
        if (scalar < 0 ||
            !(u_isalpha(scalar) || u_charType(scalar) == U_DECIMAL_DIGIT_NUMBER ||
              u_charType(scalar) == U_LETTER_NUMBER || u_charType(scalar) == U_OTHER_NUMBER)) {
            return false;
        }
        ++count;
    }
    return count == 10;
}

} // namespace

const std::set<std::string, std::less<>>& genericVendorLabels() {
    // `std::less<>` lets a string view be looked up without building a string.
    static const std::set<std::string, std::less<>> labels{
        "apple", "github", "www",    "app",  "apps", "mac",  "macos",    "local", "example", "user",
        "users", "group",  "python", "node", "java", "ruby", "homebrew", "brew",  "pip",     "npm"};
    return labels;
}

std::optional<std::string> fromIdentifier(std::string_view identifier) {
    // The pieces are views into this string, so it must outlive them; the result is copied out at
    // the end.
    const std::string lower = lowercased(identifier);
    std::vector<std::string_view> pieces;
    std::string_view rest = lower;
    while (!rest.empty()) {
        const auto dot = rest.find('.');
        const std::string_view piece = rest.substr(0, dot);
        // Empty pieces are dropped, so leading or doubled dots do not shift the positions.
        if (!piece.empty()) {
            pieces.push_back(piece);
        }
        rest = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    }
    if (!pieces.empty() && pieces.back() == "plist") {
        pieces.pop_back();
    }
    // The order of these steps matters: "ABCDE12345.group.com.acme.paint.plist" loses "plist",
    // then the prefix, then "group", and gives "acme". With fewer than four pieces, removing a
    // prefix would leave too few for a maker anyway.
    if (pieces.size() >= 4 && isTeamPrefix(pieces.front())) {
        pieces.erase(pieces.begin());
    }
    if (!pieces.empty() && pieces.front() == "group") {
        pieces.erase(pieces.begin());
    }
    // The size is tested first, which makes reading `pieces[0]` and `pieces[1]` valid.
    if (pieces.size() < 3 || std::find(topLevelLabels.begin(), topLevelLabels.end(), pieces[0]) ==
                                 topLevelLabels.end()) {
        return std::nullopt;
    }
    const std::string_view vendor = pieces[1];
    if (UnicodeText::characterCount(vendor) < 3 || genericVendorLabels().contains(vendor)) {
        return std::nullopt;
    }
    return std::string(vendor);
}

} // namespace orvane::VendorLabel
