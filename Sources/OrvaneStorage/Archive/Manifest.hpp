#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"
#include "OrvaneCore/Text/Hashing.hpp"
#include "OrvaneCore/Time/Date.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace orvane::ZrkArchive {

// The table of contents of an archive: what was packed, from where and when, and every
// object of the item in the order of the walk that made it, the item first.
struct Manifest {
    // Stored as its one-letter raw value; an unknown letter makes a manifest unreadable.
    enum class Kind { file, folder, link, other };

    struct Entry {
        // Relative to the folder that holds the item, beginning with `root`.
        std::string p;
        Kind t = Kind::other;
        // File size, a link's own size (its target's length), 0 otherwise.
        std::int64_t s = 0;
        // Modification time: seconds since 1970 plus nanoseconds / 10^9.
        double m = 0;
        // Of a file with holes: the bytes it took on disk, less than `s`; extracting takes
        // no more. Left out for every other entry.
        std::optional<std::int64_t> a = std::nullopt;
        // Of a file with more than one name: its link group, the same number for every name
        // of the file. Extracting makes each group one file again.
        std::optional<std::int64_t> h = std::nullopt;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    std::int64_t format = 1;
    std::string app;
    // When the walk of the item ended; stored as ISO 8601 with whole seconds.
    Date created;
    std::string root;
    std::string originalPath;
    bool isFolder = false;
    std::int64_t files = 0;
    std::int64_t folders = 0;
    std::int64_t bytes = 0;
    std::vector<Entry> entries;

    friend bool operator==(const Manifest&, const Manifest&) = default;
};

inline constexpr EnumText::Table<Manifest::Kind, 4> manifestKindTexts{{
    {Manifest::Kind::file, "f"},
    {Manifest::Kind::folder, "d"},
    {Manifest::Kind::link, "l"},
    {Manifest::Kind::other, "o"},
}};

inline constexpr auto allManifestKinds = EnumText::cases(manifestKindTexts);

constexpr std::string_view rawValue(Manifest::Kind kind) {
    return EnumText::text(manifestKindTexts, kind);
}

constexpr std::optional<Manifest::Kind> manifestKind(std::string_view text) {
    return EnumText::find(manifestKindTexts, text);
}

JSONValue toJSON(Manifest::Kind kind);
Manifest::Kind fromJSON(const JSONValue& value, std::type_identity<Manifest::Kind>);
JSONValue toJSON(const Manifest::Entry& entry);
Manifest::Entry fromJSON(const JSONValue& value, std::type_identity<Manifest::Entry>);
// Every member is required but an entry's `a` and `h`, which are written only where they
// apply; other members are ignored. `created` is read from ISO 8601 text
// only, the form it is written in. Paths and the root keep their bytes (PathText), so a name
// that is not UTF-8 comes back as the same name.
JSONValue toJSON(const Manifest& manifest);
Manifest fromJSON(const JSONValue& value, std::type_identity<Manifest>);

} // namespace orvane::ZrkArchive

template <> struct std::hash<orvane::ZrkArchive::Manifest::Entry> {
    std::size_t operator()(const orvane::ZrkArchive::Manifest::Entry& entry) const noexcept {
        std::size_t seed = std::hash<std::string>{}(entry.p);
        seed = orvane::hashCombining(seed, entry.t);
        seed = orvane::hashCombining(seed, entry.s);
        // Equal doubles hash alike, 0 and -0 included.
        return orvane::hashCombining(seed, entry.m == 0 ? 0.0 : entry.m);
    }
};
