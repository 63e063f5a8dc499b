#pragma once

#include <cstddef>
#include <filesystem>

namespace orvane::testing {

// How many descriptors this process has open now.
inline std::size_t openDescriptorCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count;
}

} // namespace orvane::testing
