#include "OrvaneCLI/Arguments.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace orvane::cli {

std::optional<std::string> option(const Arguments& arguments, std::string_view name) {
    const auto found = std::find(arguments.begin(), arguments.end(), name);
    if (found == arguments.end() || std::next(found) == arguments.end()) {
        return std::nullopt;
    }
    return *std::next(found);
}

bool hasFlag(const Arguments& arguments, std::string_view flag) {
    return std::find(arguments.begin(), arguments.end(), flag) != arguments.end();
}

std::vector<std::string> positionals(const Arguments& arguments) {
    std::vector<std::string> words;
    for (const auto& argument : arguments) {
        if (!argument.starts_with("--")) {
            words.push_back(argument);
        }
    }
    return words;
}

std::optional<std::int64_t> wholeNumber(std::string_view text) {
    // from_chars takes no "+", so it is dropped here; a sign alone is not a number.
    if (text.starts_with('+')) {
        text.remove_prefix(1);
        if (text.starts_with('-') || text.starts_with('+')) {
            return std::nullopt;
        }
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace orvane::cli
