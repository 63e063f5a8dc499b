#pragma once

#include <string>
#include <string_view>

// The product's names. The code base carries an internal name; every text that may
// reach the user and can contain it goes through scrub first.
namespace orvane::Brand {

inline constexpr std::string_view name = "Kestrin";
inline constexpr std::string_view slug = "Kestrin";
inline constexpr std::string_view bundleID = "ltd.vorn.kestrin";
inline constexpr std::string_view cliName = "kestrin";
inline constexpr std::string_view trainingName = "Orvane";

// Every occurrence of the internal name, literal and case-sensitive, replaced by the
// display name. Replacements are not rescanned, so the result never loops.
inline std::string scrub(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    std::size_t from = 0;
    for (auto at = text.find(trainingName); at != std::string_view::npos;
         at = text.find(trainingName, from)) {
        result.append(text.substr(from, at - from));
        result.append(name);
        from = at + trainingName.size();
    }
    result.append(text.substr(from));
    return result;
}

} // namespace orvane::Brand
