/*
 * Moves paths from the linked spelling of the home to the resolved one.
 */
#include "Platform/HomeSpelling.hpp"

#include "Platform/HomeFolder.hpp"
#include "Platform/PathJoin.hpp"

namespace orvane::platform {

HomeSpelling::HomeSpelling(std::string_view home) : home_(home) {
    std::string named = namedHomeFolder();
    // A home named "/" is left out, since every absolute path lies inside it.
    if (named != "/" && named != home_ && homeFolder() == home_) {
        linked_ = std::move(named);
    }
}

std::string HomeSpelling::resolved(std::string path) const {
    if (!linked_ || !isSameOrInside(path, *linked_)) {
        return path;
    }
    return rebasedPath(path, *linked_, home_);
}

} // namespace orvane::platform
