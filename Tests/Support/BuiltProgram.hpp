#pragma once

#include <filesystem>
#include <string_view>

namespace orvane::testing {

// A program of this build: every executable lands in the same folder as the running test.
inline std::filesystem::path builtProgram(std::string_view name) {
    return std::filesystem::canonical("/proc/self/exe").parent_path() / name;
}

} // namespace orvane::testing
