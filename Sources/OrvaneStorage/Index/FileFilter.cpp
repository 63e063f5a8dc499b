#include "OrvaneStorage/Index/FileFilter.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"

namespace orvane {

namespace {

constexpr std::string_view largestAllocatedCondition =
    "kind = 0 AND allocated >= ?1 AND path > ?2 AND path < ?3 ORDER BY allocated DESC LIMIT ?4";

// "+kind" keeps SQLite off the index of plain files by allocated size, through which it would
// visit every file row by a lookup in an order of no use here; the path index finds the folder's.
constexpr std::string_view plainFilesCondition =
    "+kind = 0 AND logical >= ?1 AND path > ?2 AND path < ?3";

// ?1 to ?3: the minimum size and the two bounds of the range strictly below the folder over
// the path text ("0" follows "/"). Below "/" is every other path.
std::vector<SQLValue> parametersFor(std::string_view folder, std::int64_t minSize) {
    std::optional<PathUtil::SubtreeRange> below = PathUtil::subtreeRange(folder);
    if (!below) {
        return {minSize, "/", "0"};
    }
    return {minSize, std::move(below->after), std::move(below->before)};
}

} // namespace

FileFilter FileFilter::largestAllocatedBelow(std::string_view folder, std::int64_t minSize,
                                             std::int64_t limit) {
    std::vector<SQLValue> parameters = parametersFor(folder, minSize);
    parameters.emplace_back(limit);
    return FileFilter(largestAllocatedCondition, std::move(parameters));
}

FileFilter FileFilter::plainFilesBelow(std::string_view folder, std::int64_t minSize) {
    return FileFilter(plainFilesCondition, parametersFor(folder, minSize));
}

} // namespace orvane
