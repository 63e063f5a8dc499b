/*
 * Searches a command's arguments and reads numbers from them, keeping no state between calls. The
 * lookups do not know of each other, so for `--days 30` the word 30 is both the option's value and
 * a positional word.
 */
#include "OrvaneCLI/Arguments.hpp"

#include "Platform/WholeNumber.hpp"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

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
    return platform::signedWholeNumber<std::int64_t>(text);
}

std::optional<double> decimalNumber(std::string_view text) {
    const std::string spelled(text);
    // `strtod` skips leading white space by itself, so " 2.5" has to be refused before the call.
    if (spelled.empty() || std::isspace(static_cast<unsigned char>(spelled.front())) != 0) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = std::strtod(spelled.c_str(), &end);
    // `end` marks where parsing stopped; for "2.5x" that is the x, so text with anything left over
    // gives no number.
    if (end != spelled.c_str() + spelled.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace orvane::cli
