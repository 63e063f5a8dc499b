#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The groups and keys of a systemd unit file or a desktop entry: "[Group]" lines, then
// "Key=Value" lines; "#" and ";" start comments; in unit files a line ending in "\" goes
// on in the next, and a key may repeat (its values are kept in order). Locale suffixes
// ("Name[de]") are kept as part of the key. No escapes are interpreted beyond that.
class UnitFileReader {
public:
    // Absent for text that has a key outside any group or a line that is neither.
    static std::optional<UnitFileReader> parse(std::string_view text);

    // Every value of `key` in `group`, in file order.
    std::vector<std::string> values(std::string_view group, std::string_view key) const;
    // The last value of `key` in `group`, as systemd and desktop readers take it.
    std::optional<std::string> value(std::string_view group, std::string_view key) const;
    bool hasGroup(std::string_view group) const;

    // A command line split into words: blanks separate, double or single quotes group,
    // a backslash escapes the next character.
    static std::vector<std::string> words(std::string_view commandLine);

private:
    std::map<std::string, std::vector<std::pair<std::string, std::string>>, std::less<>> groups_;
};

} // namespace orvane
