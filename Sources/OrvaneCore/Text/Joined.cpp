/*
 * Concatenates strings with a separator; the capped form passes a prefix of the span to the full
 * one.
 */
#include "OrvaneCore/Text/Joined.hpp"

#include <algorithm>

namespace orvane {

std::string joined(std::span<const std::string> texts, std::string_view separator) {
    std::string result;
    for (std::size_t index = 0; index < texts.size(); ++index) {
        if (index > 0) {
            result += separator;
        }
        result += texts[index];
    }
    return result;
}

std::string joined(std::span<const std::string> texts, std::string_view separator,
                   std::size_t most) {
    // The span's first requires a count within its size, hence the min.
    return joined(texts.first(std::min(most, texts.size())), separator);
}

} // namespace orvane
