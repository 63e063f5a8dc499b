#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

// The path by which this process was started, as opposed to the file it runs: a tool started
// through a symbolic link looks for its companions beside the link.
namespace orvane::platform {

// This process's own start: argument zero from /proc/self/cmdline, the current folder, PATH
// and /proc/self/exe, given to `startedProgramPath` below.
std::optional<std::filesystem::path> startedProgramPath();

// Argument zero unchanged, made absolute against `workingFolder` when it holds a slash;
// symbolic links are not resolved. A bare name was found on PATH: the first absolute entry of
// `searchPath` whose file of that name is `runningExecutable` gives the path, so a relative or
// empty entry (the current folder) never does; when none does, `runningExecutable` itself.
// An empty argument zero also gives `runningExecutable`. None when that is needed but
// unknown (empty), since a relative answer would point into the current folder.
std::optional<std::filesystem::path>
startedProgramPath(std::string_view argumentZero, const std::filesystem::path& workingFolder,
                   std::string_view searchPath, const std::filesystem::path& runningExecutable);

} // namespace orvane::platform
