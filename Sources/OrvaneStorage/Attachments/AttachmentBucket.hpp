#pragma once

#include "OrvaneStorage/Attachments/AttachmentStore.hpp"
#include "OrvaneStorage/Evidence/FileMember.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace orvane {

// One age group of one attachment store: its files as they were found, their bytes on disk,
// their age range in whole days and their extension mix (e.g. "jpeg 54%, mp4 40%").
struct AttachmentBucket {
    AttachmentStore store;
    std::string label;
    std::vector<FileMember> members;
    std::int64_t bytes = 0;
    std::int64_t newestDays = 0;
    std::int64_t oldestDays = 0;
    std::string mix;

    friend bool operator==(const AttachmentBucket&, const AttachmentBucket&) = default;
};

} // namespace orvane
