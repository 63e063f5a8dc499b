#pragma once

#include "OrvaneCore/Database/SQLValue.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The closed set of file queries other subsystems run through StorageIndex::filesMatching.
// Each is a constant condition of this library; every value a caller supplies is bound
// as a parameter, so no outside text ever becomes SQL.
//
// "Below a folder" means strictly inside it; for "/" that is the whole index.
class FileFilter {
public:
    // Plain files below `folder` of at least `minSize` allocated bytes, largest allocated
    // size first, at most `limit` rows (the compression candidates' query).
    static FileFilter largestAllocatedBelow(std::string_view folder, std::int64_t minSize,
                                            std::int64_t limit);
    // Plain files below `folder` of at least `minSize` logical bytes, in no particular order
    // (the duplicate finder's query, with StorageIndex::sharedLogicalSizes).
    static FileFilter plainFilesBelow(std::string_view folder, std::int64_t minSize);

    // The text after "WHERE ", a constant of this library.
    std::string_view condition() const { return condition_; }
    // The values of the numbered parameters ?1, ?2, ... in order.
    const std::vector<SQLValue>& parameters() const { return parameters_; }

private:
    FileFilter(std::string_view condition, std::vector<SQLValue> parameters)
        : condition_(condition), parameters_(std::move(parameters)) {}

    std::string_view condition_;
    std::vector<SQLValue> parameters_;
};

} // namespace orvane
