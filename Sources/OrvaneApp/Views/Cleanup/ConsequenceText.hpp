#pragma once
// How a language model's consequence of removing an item reads after a fixed lead-in: split
// into a gist (the head, shown bold) and an optional explanation (the tail), with the first
// letter of a head that begins with an ordinary word lowered, so that "Nothing is lost:
// Caches are rebuilt" continues "If removed: " as "nothing is lost, caches are rebuilt".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

struct Consequence {
    Consequence() = delete;

    // The gist and the explanation of a consequence.
    struct Parts {
        std::string head;
        std::optional<std::string> tail;

        friend bool operator==(const Parts&, const Parts&) = default;
    };

    // One run of the styled text; the caller gives each role its weight and colour (the
    // lead-in and the tail secondary ink, the head semibold ink).
    struct Run {
        enum class Role { leadIn, head, tail };
        Role role;
        std::string text;

        friend bool operator==(const Run&, const Run&) = default;
    };

    // The lead-in of the row's styled text.
    static constexpr const char* leadIn = "If removed: ";
    // Lengths before a splitting colon, and before a splitting comma or semicolon, counted
    // in characters as a reader sees them.
    static constexpr int colonReach = 32;
    static constexpr int commaReach = 60;

    // The text trimmed at both ends, then cut at a colon within `colonReach` characters (both
    // sides trimmed of spaces, the tail's first capital lowered unless it begins "I "), else
    // at a comma or semicolon within `commaReach` characters (the head as it stands, the tail
    // trimmed), else the whole text as the head. An empty tail counts as none.
    static Parts split(std::string_view text);

    // Whether the head's first space-separated word is one of the ordinary words ("Nothing",
    // "The", "Files", …), compared exactly.
    static bool ordinary(std::string_view head);

    // The head as it continues a lead-in: its first character lowered when it is ordinary.
    static std::string continuing(std::string_view head);

    // "head" or "head, tail", the head continuing a lead-in.
    static std::string phrase(std::string_view text);

    // The lead-in, the head and (with a tail) ", " and the tail.
    static std::vector<Run> text(std::string_view text);
};

} // namespace orvane
