/*
 * Decides whether a folder is in use by comparing it with working folders or executable paths,
 * taken from the caller or else from the provider's virtual methods. Both tests rest on one prefix
 * check that accepts only strict descendants.
 */
#include "OrvaneStorage/Inventory/ProcessActivityProvider.hpp"

#include <algorithm>

namespace orvane {

namespace {

// The slash must follow the prefix, so "/opt/app" covers "/opt/app/bin" but not "/opt/apple".
// Testing the size first keeps the index in range.
bool continues(std::string_view text, std::string_view folder) {
    return text.size() > folder.size() && text.starts_with(folder) && text[folder.size()] == '/';
}

} // namespace

bool ProcessActivityProvider::isWorkedIn(
    std::string_view path,
    const std::optional<std::vector<std::string>>& workingDirectories) const {
    const auto folders = workingDirectories ? *workingDirectories : runningWorkingDirectories();
    return std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
        // "/" needs its own case, since in "/home" the character after that prefix is "h", not a
        // slash.
        return folder == path || path == "/" || continues(folder, path);
    });
}

bool ProcessActivityProvider::isRunFrom(
    std::string_view path, const std::optional<std::vector<std::string>>& executables) const {
    const auto paths = executables ? *executables : runningExecutablePaths();
    return std::any_of(paths.begin(), paths.end(),
                       [&](const std::string& executable) { return continues(executable, path); });
}

std::optional<std::string> appBundleOf(std::string_view executable) {
    const auto found = executable.find(".app/");
    if (found == std::string_view::npos) {
        return std::nullopt;
    }
    // "/A.app/Contents/B.app/run" gives "/A.app", the outermost bundle.
    return std::string(executable.substr(0, found)) + ".app";
}

} // namespace orvane
