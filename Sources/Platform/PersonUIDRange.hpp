#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace orvane::platform {

// The user ids of persons' accounts, as the system's login definitions give them to the
// tools that make accounts: below the range lie root and the service accounts, above it
// `nobody` and the ids handed to containers, none of them a person.
struct PersonUIDRange {
    // Debian's UID_MIN and UID_MAX.
    std::uint32_t first = 1000;
    std::uint32_t last = 60000;

    bool contains(std::uint32_t uid) const { return uid >= first && uid <= last; }

    friend bool operator==(const PersonUIDRange&, const PersonUIDRange&) = default;

    // UID_MIN and UID_MAX of the login definitions at `path`; Debian's value for a key that
    // is missing or not a user id, and Debian's range for a missing file or a range that
    // ends before it begins.
    static PersonUIDRange fromLoginDefinitions(const std::string& path = "/etc/login.defs");
    // The same from the file's text.
    static PersonUIDRange parse(std::string_view text);
};

} // namespace orvane::platform
