#include "OrvaneStorage/Index/FileFilter.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"

namespace orvane {

namespace {

constexpr std::string_view largestAllocatedCondition =
    "kind = 0 AND allocated >= ?1 AND path > ?2 AND path < ?3 ORDER BY allocated DESC LIMIT ?4";

constexpr std::string_view sharingALogicalSizeCondition =
    "kind = 0 AND logical >= ?1 AND path > ?2 AND path < ?3 AND logical IN (\n"
    "    SELECT logical FROM items WHERE kind = 0 AND logical >= ?1 AND path > ?2 AND "
    "path < ?3 GROUP BY logical HAVING COUNT(*) > 1)\n"
    "ORDER BY logical DESC LIMIT ?4";

// ?1 to ?4: the minimum size, the two bounds of the range strictly below the folder over
// the path text ("0" follows "/"), and the row limit. Below "/" is every other path.
std::vector<SQLValue> parametersFor(std::string_view folder, std::int64_t minSize,
                                    std::int64_t limit) {
    std::optional<PathUtil::SubtreeRange> below = PathUtil::subtreeRange(folder);
    if (!below) {
        return {minSize, "/", "0", limit};
    }
    return {minSize, std::move(below->after), std::move(below->before), limit};
}

} // namespace

FileFilter FileFilter::largestAllocatedBelow(std::string_view folder, std::int64_t minSize,
                                             std::int64_t limit) {
    return FileFilter(largestAllocatedCondition, parametersFor(folder, minSize, limit));
}

FileFilter FileFilter::sharingALogicalSizeBelow(std::string_view folder, std::int64_t minSize,
                                                std::int64_t limit) {
    return FileFilter(sharingALogicalSizeCondition, parametersFor(folder, minSize, limit));
}

} // namespace orvane
