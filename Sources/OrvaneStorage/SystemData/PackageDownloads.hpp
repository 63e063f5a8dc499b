#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The package manager's downloaded package files, emptied by its own command ("apt-get
// clean", a fixed argument vector, as root) rather than removed file by file: the package
// manager keeps its lock and its partial downloads in order itself. `root` goes before
// every system path (empty on a real system, a scratch folder in tests).
namespace orvane::PackageDownloads {

// Its folder, title and command line are SystemData's packageDownloads… texts.
inline constexpr std::string_view detail =
    "Removes the package files apt downloaded to install and update software. Installed "
    "software is not changed; a package is downloaded again when it is needed.";
// The system helper's verb for it.
inline constexpr std::string_view helperVerb = "clean-package-downloads";
// A clean-up that hangs on the package manager's lock still ends.
inline constexpr auto toolTimeout = std::chrono::minutes(10);

// The package files lying in the download folder and its "partial" folder.
struct Files {
    std::int64_t bytes = 0;
    std::int64_t count = 0;

    friend bool operator==(const Files&, const Files&) = default;
};

// root + "/usr/bin/apt-get".
std::string tool(std::string_view root);
const std::vector<std::string>& toolArguments();

// The ".deb" files of the download folder and everything but the lock in its "partial"
// folder, by allocated size, links not followed. Never fails: an unreadable folder counts
// nothing.
Files measure(std::string_view root);

// The files to offer: only when apt-get is installed and the folder holds package files.
std::optional<Files> offer(std::string_view root);

// What one run of the command did.
struct Cleaning {
    // apt-get's exit status; a run stopped at the time-out or by a signal counts as failed.
    int status = 0;
    Files before;
    Files after;
    // apt-get's standard output followed by its standard error.
    std::string output;

    bool succeeded() const { return status == 0; }
    friend bool operator==(const Cleaning&, const Cleaning&) = default;
};

// Runs apt-get clean below `root` and measures before and after. Throws
// platform::LaunchError when apt-get cannot be started.
Cleaning clean(std::string_view root);

} // namespace orvane::PackageDownloads
