#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Attachments/AttachmentBucket.hpp"
#include "OrvaneStorage/Attachments/AttachmentStore.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

// Sorts the files of an attachment store into four age groups. Reads one status per entry,
// never a file's content, and removes nothing. Stateless; call it off the main thread.
namespace orvane::AttachmentStores {

// The smallest file (on disk) that may join the most recent age group.
inline constexpr std::int64_t recentFileFloor = 1048576;
// The smallest total for which an age group becomes a bucket.
inline constexpr std::int64_t minimumBucket = 5242880;

struct AgeGroup {
    std::string_view label;
    // Whole days: lower ≤ age < upper.
    std::int64_t lower;
    std::int64_t upper;
    bool needsRecentFileFloor;
};

// Tested in order; an age belongs to the first group whose range holds it.
inline constexpr std::array<AgeGroup, 4> buckets{{
    {"older than 1 year", 365, std::numeric_limits<std::int64_t>::max(), false},
    {"6 to 12 months old", 180, 365, false},
    {"1 to 6 months old", 30, 180, false},
    {"from the last 30 days", 0, 30, true},
}};

// Whether a file of a store may join a group; a store's message database may lie among its
// attachments.
using FileTest = std::function<bool(const std::string& path)>;

// The store's age groups of at least `minimumBucket` bytes, older groups first, from at most
// `maxFiles` regular files (those outside `requiredComponent` and those `keep` turns down not
// counted). Symbolic links are not followed; missing or unreadable folders are passed over.
std::vector<AttachmentBucket> scan(const AttachmentStore& store, Date now, std::int64_t maxFiles,
                                   const FileTest& keep = {});

} // namespace orvane::AttachmentStores
