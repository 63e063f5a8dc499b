#pragma once

#include <cctype>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::testing {

// The name of a parameterised case made of its words, such as the arguments it passes: a test
// name holds only letters, digits and underscores, so each word keeps its letters and digits
// ("--keep" gives "keep") and the words are joined by underscores; `whenNone` without words.
inline std::string caseName(const std::vector<std::string>& words, std::string_view whenNone) {
    std::string name;
    for (const std::string& word : words) {
        std::string kept;
        for (const char c : word) {
            if (std::isalnum(static_cast<unsigned char>(c))) {
                kept += c;
            }
        }
        if (!kept.empty()) {
            name += (name.empty() ? "" : "_") + kept;
        }
    }
    return name.empty() ? std::string(whenNone) : name;
}

} // namespace orvane::testing
