/*
 * Parses the text of an INI-style file into groups of ordered key and value pairs and answers
 * lookups on the result. The parser makes one pass over the lines, joining continued ones, and
 * keeps a pointer to the pairs of the group it is in; a malformed line gives up the whole text, so
 * no half-filled reader comes out. Single-value lookups are built on the lookup of repeated
 * values. The splitter for command lines needs no parsed file.
 */
#include "OrvaneMetrics/SystemHealth/UnitFileReader.hpp"

namespace orvane {
namespace {

// The result is a view into the caller's text and lives no longer than that. "\r" is among the
// blanks so that files with CRLF line ends read the same.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

} // namespace

std::optional<UnitFileReader> UnitFileReader::parse(std::string_view text) {
    UnitFileReader reader;
    // Stays valid while more groups are added, because inserting into a std::map does not move its
    // nodes.
    std::vector<std::pair<std::string, std::string>>* entries = nullptr;
    std::string pending;
    std::size_t lineStart = 0;
    // With "<=", a text ending in a newline gives one more, empty line, which is skipped as blank.
    while (lineStart <= text.size()) {
        const auto lineEnd = std::min(text.find('\n', lineStart), text.size());
        std::string_view raw = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        std::string line = pending + std::string(trimmed(raw));
        pending.clear();
        // A comment ending in a backslash does not go on in the next line. Otherwise the backslash
        // becomes a blank, so "A=x\" followed by "  y" reads as "A=x y".
        if (!line.empty() && line.back() == '\\' && line.front() != '#' && line.front() != ';') {
            line.pop_back();
            pending = line + " ";
            // On the last line there is nothing to join with, so what has been gathered is handled
            // as it stands.
            if (lineStart <= text.size()) {
                continue;
            }
            line = pending;
        }
        std::string_view content = trimmed(line);
        if (content.empty() || content.front() == '#' || content.front() == ';') {
            continue;
        }
        if (content.front() == '[') {
            // A lone "[" fails here too, so the size minus 2 below cannot wrap around.
            if (content.back() != ']') {
                return std::nullopt;
            }
            // A group that appears twice is continued, not replaced.
            auto group =
                reader.groups_.try_emplace(std::string(content.substr(1, content.size() - 2)))
                    .first;
            entries = &group->second;
            continue;
        }
        // The first "=" splits the line, so "Environment=A=b" gives the value "A=b".
        const auto equals = content.find('=');
        if (equals == std::string_view::npos || entries == nullptr) {
            return std::nullopt;
        }
        entries->emplace_back(std::string(trimmed(content.substr(0, equals))),
                              std::string(trimmed(content.substr(equals + 1))));
    }
    return reader;
}

std::vector<std::string> UnitFileReader::values(std::string_view group,
                                                std::string_view key) const {
    std::vector<std::string> found;
    auto entries = groups_.find(group);
    if (entries == groups_.end()) {
        return found;
    }
    for (const auto& [name, value] : entries->second) {
        if (name == key) {
            found.push_back(value);
        }
    }
    return found;
}

// An empty "Key=" gives an empty string, which callers can tell from an absent key.
std::optional<std::string> UnitFileReader::value(std::string_view group,
                                                 std::string_view key) const {
    auto all = values(group, key);
    if (all.empty()) {
        return std::nullopt;
    }
    return all.back();
}

bool UnitFileReader::hasGroup(std::string_view group) const {
    return groups_.contains(group);
}

std::vector<std::string> UnitFileReader::words(std::string_view commandLine) {
    std::vector<std::string> result;
    std::string word;
    // Tells an empty quoted word from a run of blanks: a "" b gives three words.
    bool inWord = false;
    char quote = 0;
    for (std::size_t index = 0; index < commandLine.size(); ++index) {
        const char c = commandLine[index];
        // Tested before the quotes, so an escape works inside both kinds. A backslash at the very
        // end is kept as a plain character.
        if (c == '\\' && index + 1 < commandLine.size()) {
            word.push_back(commandLine[++index]);
            inWord = true;
        } else if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                word.push_back(c);
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) {
                result.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    // A quote left open runs to the end of the line, and its word is still returned.
    if (inWord) {
        result.push_back(std::move(word));
    }
    return result;
}

} // namespace orvane
