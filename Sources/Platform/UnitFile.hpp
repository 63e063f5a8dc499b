#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::platform {

// The groups and keys of a systemd unit file, read as the service manager reads it:
// "[Group]" lines, then "Key=Value" lines; "#" and ";" start comments; a line ending in "\"
// goes on in the next (the backslash becomes a blank); a key may repeat and keeps every
// value in order. A line that is none of these, or an assignment outside any group, is
// skipped as the manager skips it, so one odd line cannot hide the rest of a unit.
class UnitFile {
public:
    static UnitFile parse(std::string_view text);

    // Every value of `key` in `group`, in file order.
    std::vector<std::string> values(std::string_view group, std::string_view key) const;
    // The last value of `key` in `group`, as the manager takes a single-valued key.
    std::optional<std::string> value(std::string_view group, std::string_view key) const;
    bool hasGroup(std::string_view group) const;

    // A command line of ExecStart= split into words: blanks separate, double or single
    // quotes group, a backslash escapes the next character.
    static std::vector<std::string> words(std::string_view commandLine);

private:
    std::map<std::string, std::vector<std::pair<std::string, std::string>>, std::less<>> groups_;
};

} // namespace orvane::platform
