#include "OrvaneApp/Views/Cleanup/PagingRules.hpp"

#include <algorithm>

namespace orvane {

PageBounds pageBounds(std::size_t count, int index, int size) {
    if (count == 0 || size <= 0) {
        return {0, count};
    }
    const auto pageSize = static_cast<std::size_t>(size);
    const std::size_t last = (count - 1) / pageSize;
    // Limited to the last page before multiplying, so nothing can overflow.
    const std::size_t shown = std::min(last, static_cast<std::size_t>(std::max(index, 0)));
    const std::size_t start = shown * pageSize;
    return {start, std::min(start + pageSize, count)};
}

} // namespace orvane
