#pragma once

#include "OrvaneCore/Time/Date.hpp"

#include <cstdint>
#include <string>

namespace orvane {

// One file of a cleanup item that stands for several files (a duplicate group, an age
// group of attachments).
struct FileMember {
    std::string path;
    std::int64_t size = 0;
    Date modified;
    std::int64_t dev = 0;
    std::uint64_t inode = 0;

    friend bool operator==(const FileMember&, const FileMember&) = default;
};

} // namespace orvane
