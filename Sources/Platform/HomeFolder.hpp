#pragma once

#include <string>

namespace orvane::platform {

// The home folder every part of the system works in: $HOME when it names an absolute path,
// else the running user's from the user database, else "/". One answer for the scans, the
// cleanup and the tools they run, so that a tool never measures another home than the one
// scanned.
std::string homeFolder();

} // namespace orvane::platform
