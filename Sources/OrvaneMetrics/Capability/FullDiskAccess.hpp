#pragma once

#include <string>

namespace orvane {

// Whether the process may read everything the user can. This system has no such grant:
// what permissions deny shows up as unreadable folders instead, so it counts as granted.
class FullDiskAccess {
public:
    FullDiskAccess() = delete;

    static bool isGranted(const std::string& home);
};

} // namespace orvane
