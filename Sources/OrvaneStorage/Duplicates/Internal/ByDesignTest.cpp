/*
 * Strips each fragment to its bare folder name once, then walks a path slash by slash, comparing
 * whole folder names.
 */
#include "OrvaneStorage/Duplicates/Internal/ByDesignTest.hpp"

#include <algorithm>
#include <stdexcept>

namespace orvane::duplicates_detail {

ByDesignTest::ByDesignTest(std::span<const std::string_view> fragments) {
    for (const std::string_view fragment : fragments) {
        // Under three characters there is no name left, and an empty one would match the gap in
        // "a//b".
        if (fragment.size() < 3 || fragment.front() != '/' || fragment.back() != '/') {
            throw std::invalid_argument("a by-design fragment must start and end with a slash");
        }
        const std::string_view name = fragment.substr(1, fragment.size() - 2);
        if (name.find('/') != std::string_view::npos) {
            throw std::invalid_argument("a by-design fragment names one folder");
        }
        // A view, not a copy: the fragments' text must outlive this object.
        names_.push_back(name);
    }
}

bool ByDesignTest::matches(std::string_view path) const {
    // Each folder of the path: the text before a slash, back to the slash before it or the
    // path's start.
    std::size_t begin = 0;
    for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
         slash = path.find('/', begin)) {
        const std::string_view folder = path.substr(begin, slash - begin);
        // False only for text before any slash: "target/x" does not match, "/target/x" does.
        const bool afterSlash = begin > 0;
        if (afterSlash && std::find(names_.begin(), names_.end(), folder) != names_.end()) {
            return true;
        }
        begin = slash + 1;
    }
    // What follows the last slash is not tested, so "/a/target" itself does not match.
    return false;
}

} // namespace orvane::duplicates_detail
