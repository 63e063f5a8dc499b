/*
 * Helpers for folders whose entries carry a number in their name. One extracts and sorts the
 * numbers, from which callers rebuild the paths; the other makes repeated sensor names distinct in
 * order of arrival.
 */
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orvane::NumberedEntries {

// The numbers N of the names prefix + N + suffix among `names`, ascending ("hwmon2" before
// "hwmon10", "temp1_input" before "temp10_input").
inline std::vector<int> numbers(const std::vector<std::string>& names, std::string_view prefix,
                                std::string_view suffix) {
    std::vector<int> result;
    for (const auto& name : names) {
        // The length test demands at least one digit and keeps prefix and suffix from overlapping.
        if (name.size() <= prefix.size() + suffix.size() || name.rfind(prefix, 0) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
            continue;
        }
        const auto digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        // Six digits fit an int, so stoi below cannot throw.
        if (digits.size() > 6 || digits.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        result.push_back(std::stoi(digits));
    }
    std::sort(result.begin(), result.end());
    return result;
}

// "name", then "name #2", "name #3" … for its repeats.
class Numbering {
public:
    std::string key(const std::string& name) {
        int count = 1;
        for (auto& [seen, occurrences] : seen_) {
            if (seen == name) {
                // The first use was stored as 1, so the second yields "#2".
                count = ++occurrences;
                return name + " #" + std::to_string(count);
            }
        }
        seen_.emplace_back(name, 1);
        return name;
    }

private:
    std::vector<std::pair<std::string, int>> seen_;
};

} // namespace orvane::NumberedEntries
