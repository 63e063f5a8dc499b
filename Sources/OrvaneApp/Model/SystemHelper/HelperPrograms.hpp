#pragma once

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

namespace orvane {

// The programs the application runs from its own folder: the System Data helper, the
// watchdog that reverts policies after a crash, and the charge daemon it installs.
inline constexpr std::array<std::string_view, 3> helperProgramNames{
    "kestrin-syshelper", "kestrin-watchdog", "kestrin-charged"};

// The helpers that `folder` lacks as executable files, in the order above.
std::vector<std::string_view> missingHelperPrograms(const std::filesystem::path& folder);

} // namespace orvane
