#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace orvane::duplicates_detail {

// Whether a path contains one of the by-design fragments, each a folder's name between
// slashes ("/node_modules/"), told in one pass over the path's folders rather than a search
// for each fragment.
class ByDesignTest {
public:
    // Every fragment starts and ends with "/" and has no other slash.
    explicit ByDesignTest(std::span<const std::string_view> fragments);

    bool matches(std::string_view path) const;

private:
    // Of "/name/": whole folder names.
    std::vector<std::string_view> names_;
};

} // namespace orvane::duplicates_detail
