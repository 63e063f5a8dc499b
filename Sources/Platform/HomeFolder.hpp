#pragma once

#include <string>
#include <string_view>

namespace orvane::platform {

// The home folder every part of the system works in: $HOME when it names an absolute path,
// else the running user's from the user database, else "/"; with the links on the way to it
// resolved, as realpath does (a home reached through "/home → var/home"), because every walk
// below it opens folders without following a link. One answer for the scans, the cleanup
// and the tools they run, so that a tool never measures another home than the one scanned.
std::string homeFolder();

// The same home as the environment or the user database names it, links unresolved: what a
// shell puts for "~".
std::string namedHomeFolder();

// `path` (absolute) with every link on the way resolved as far as it exists and the rest
// appended as written; `path` as it is when it cannot be resolved.
std::string resolvedPath(std::string_view path);

// Whether `home` is the running user's home folder, as named or as resolved.
bool isRunningUsersHome(std::string_view home);

} // namespace orvane::platform
