#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// One running process that matched a search by working folder or name.
struct RunningProcess {
    std::int32_t pid = 0;
    // The executable's file name in its own case, or "process <pid>" when unreadable.
    std::string name;
    // Empty when the executable's path could not be read.
    std::string executable;
    // Present only when the process matched by its working folder.
    std::optional<std::string> workingDirectory;
    // The outermost ".app" bundle the executable lies in.
    std::optional<std::string> appBundle;

    std::int32_t id() const { return pid; }
    friend bool operator==(const RunningProcess&, const RunningProcess&) = default;
};

} // namespace orvane
