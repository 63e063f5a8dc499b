#pragma once

#include <set>
#include <string>
#include <string_view>

namespace orvane {

// The packages the package manager removed but whose settings it still keeps ("rc" in
// `dpkg -l`): what was installed here once, so a folder named after one is its leftover.
namespace RemovedPackages {

// The names in a dpkg status text: the records whose "Status" ends in "config-files".
std::set<std::string> inStatus(std::string_view text);
// The same read from the status file at `path`; none when it cannot be read.
std::set<std::string> read(const std::string& path);

} // namespace RemovedPackages
} // namespace orvane
