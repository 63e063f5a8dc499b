#pragma once

#include "OrvaneCore/Application/AppPaths.hpp"

namespace orvane::cli {

// The desktop application's program file name.
inline constexpr const char* applicationProgram = "kestrin-app";

// Whether the desktop application of this user runs over the data folder `paths`: its
// single-instance socket answers, or a process of this user whose executable (read from
// /proc, not its self-chosen name) is the application's program works on that data folder,
// as its environment says (or cannot be read, and so might).
bool desktopApplicationRuns(const AppPaths& paths);

} // namespace orvane::cli
