#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Finding the program a bare command names, as a shell or a session launcher does.
namespace orvane::platform {

// This process's PATH, or the usual folders when it has none.
std::string commandSearchPath();

// The program `command` names: the command itself when it holds a slash; for a bare name, the
// first absolute folder of `searchPath` holding a regular file of that name, looked for below
// `root` (the system's root folder by default) and given as the path on that system. Nothing
// for an empty command or a name found nowhere.
std::optional<std::string> programOfCommand(const std::string& command, std::string_view searchPath,
                                            const std::filesystem::path& root = "/");

} // namespace orvane::platform
