/*
 * Turns unit text into groups of ordered key-value pairs and answers lookups from them. The parser
 * first joins continued lines, then hands each finished line to one lambda that opens a group or
 * appends to the current one. Splitting a command line into words is a separate step that needs no
 * parsed file.
 */
#include "Platform/UnitFile.hpp"

#include "Platform/Trim.hpp"

namespace orvane::platform {
namespace {

// No line feed is needed, as lines are already split there; the carriage return lets a backslash
// before CRLF still end its line.
constexpr std::string_view blanks = " \t\r";

bool isComment(std::string_view line) {
    return !line.empty() && (line.front() == '#' || line.front() == ';');
}

} // namespace

UnitFile UnitFile::parse(std::string_view text) {
    UnitFile file;
    // Points into the map, whose nodes stay in place while later groups are added. Null until the
    // first header.
    std::vector<std::pair<std::string, std::string>>* entries = nullptr;
    auto take = [&](std::string_view line) {
        const auto entry = trimmed(line, blanks);
        if (entry.empty() || isComment(entry)) {
            return;
        }
        if (entry.front() == '[') {
            if (entry.back() == ']') {
                // A repeated header finds the existing group, so its entries are appended to the
                // earlier ones. Both brackets were checked, so the length is at least 2.
                entries = &file.groups_.try_emplace(std::string(entry.substr(1, entry.size() - 2)))
                               .first->second;
            }
            return;
        }
        // Only the first equals sign splits: "Environment=A=B" gives the value "A=B".
        const auto equals = entry.find('=');
        if (equals != std::string_view::npos && entries != nullptr) {
            entries->emplace_back(std::string(trimmed(entry.substr(0, equals), blanks)),
                                  std::string(trimmed(entry.substr(equals + 1), blanks)));
        }
    };
    std::optional<std::string> continued;
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        // Without a final line feed, find gives npos and the minimum makes it the end of the text.
        const auto lineEnd = std::min(text.find('\n', lineStart), text.size());
        const std::string_view raw = text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        // Comment lines inside a continued line are left out of it.
        if (continued && isComment(trimmed(raw, blanks))) {
            continue;
        }
        std::string line = continued ? *continued + std::string(raw) : std::string(raw);
        continued.reset();
        const auto content = trimmed(line, blanks);
        if (!isComment(content) && content.ends_with('\\')) {
            continued = std::string(content.substr(0, content.size() - 1)) + " ";
            continue;
        }
        take(line);
    }
    // The text ended on a backslash, so what was gathered is the whole line.
    if (continued) {
        take(*continued);
    }
    return file;
}

std::vector<std::string> UnitFile::values(std::string_view group, std::string_view key) const {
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

std::optional<std::string> UnitFile::value(std::string_view group, std::string_view key) const {
    auto all = values(group, key);
    if (all.empty()) {
        return std::nullopt;
    }
    return all.back();
}

bool UnitFile::hasGroup(std::string_view group) const {
    return groups_.contains(group);
}

std::vector<std::string> UnitFile::words(std::string_view commandLine) {
    std::vector<std::string> result;
    std::string word;
    // Kept apart from the word's text so that a quoted empty string still yields a word.
    bool inWord = false;
    char quote = 0;
    for (std::size_t index = 0; index < commandLine.size(); ++index) {
        const char c = commandLine[index];
        // Tested before the quotes, so an escape works inside both kinds. A backslash at the very
        // end has nothing to escape and is kept as text.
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
    if (inWord) {
        result.push_back(std::move(word));
    }
    return result;
}

} // namespace orvane::platform
