#pragma once

#include <set>
#include <string>
#include <string_view>

namespace orvane {

// The lower-cased names of every entry (file, link or folder) in the command folders: the
// system's ("/opt/homebrew/bin" and its place here, "/usr/local/bin", "/usr/bin", "/bin")
// and the user's ("~/.local/bin", "~/bin", "~/.cargo/bin", "~/go/bin"), so that a hidden
// folder of the home folder can be tied to a tool of the same name. A folder that cannot
// be listed adds nothing; nothing fails, and no entry is examined beyond its name.
std::set<std::string> installedCommands(std::string_view home);

} // namespace orvane
