#pragma once
// Writes a file of a test's fixture tree: the folders that hold it made first, any earlier
// content replaced, the bytes written as they are.

#include <filesystem>
#include <fstream>
#include <string_view>

namespace orvane::testing {

inline void writeFixtureFile(const std::filesystem::path& path, std::string_view bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

} // namespace orvane::testing
