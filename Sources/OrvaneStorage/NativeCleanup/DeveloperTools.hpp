#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvane {

// Where the platform's developer tools would be, and which programs in the system's own
// tool folder are only stand-ins that offer to install them while they are missing. Here the
// developer tools are the compiler tool chain of the packages (build-essential, gcc, clang),
// known by the system's C compiler; this system has no stand-ins (its /usr/bin/python3 is
// Python itself), so the standard locations name no stand-in folder; tests name one to put
// scripted tools there.
struct DeveloperTools {
    // The folder of the stand-ins; none here.
    std::optional<std::string> shimFolder;
    // The names of the stand-ins in that folder.
    std::vector<std::string> shimNames = {"python3", "xcrun", "git", "clang", "make"};
    // A file at any of these paths means the developer tools are installed.
    std::vector<std::string> installedMarkers;
    // A file whose content names the selected developer folder.
    std::optional<std::string> selectLink;

    static DeveloperTools standard();

    // Whether the developer tools are installed; evaluated anew at each call.
    bool installed() const;
    // Whether `path`, a located tool, is one of the stand-ins.
    bool isShim(const std::string& path) const;
};

} // namespace orvane
