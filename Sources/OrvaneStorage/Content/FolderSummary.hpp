#pragma once

#include "OrvaneStorage/Content/ExtensionMix.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// What a folder holds: how many regular files, which extensions take their bytes and how
// old they are. Two summaries are equal when their texts are.
struct FolderSummary {
    std::int64_t files = 0;
    // The walk stopped at its entry limit before the folder was exhausted.
    bool truncated = false;
    // At most four shares, largest first.
    std::vector<ExtensionMix::Share> mix;
    std::int64_t newestDays = 0;
    std::int64_t oldestDays = 0;

    // One line, e.g. "12 files: jpg 67%, png 33%; 5 to 40 days old".
    std::string text() const;

    friend bool operator==(const FolderSummary& a, const FolderSummary& b) {
        return a.text() == b.text();
    }
};

} // namespace orvane
