#pragma once

#include <string_view>

namespace orvane::PackageVersion {

// Orders two package versions as dpkg does ("[epoch:]upstream[-revision]"): negative when `a`
// is older than `b`, zero when they are the same version, positive when `a` is newer. A
// tilde sorts before everything, even the end ("1.0~rc1" is older than "1.0"), letters
// before other characters, and runs of digits by their value.
int compare(std::string_view a, std::string_view b);

} // namespace orvane::PackageVersion
