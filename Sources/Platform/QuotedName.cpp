/*
 * Adds U+201C and U+201D around the name, which is not escaped.
 */
#include "Platform/QuotedName.hpp"

namespace orvane::platform {

std::string quoted(const std::string& name) {
    return "\u201C" + name + "\u201D";
}

} // namespace orvane::platform
