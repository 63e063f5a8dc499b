#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace orvane::platform {

// The running processes as /proc shows them. Every read is fresh; a process that ends or
// cannot be read in between simply yields nothing. Holds only the root, so it may be used
// from any thread.
class ProcessTable {
public:
    // `procRoot` is "/proc" on a live system; tests may point it at a fixture tree.
    explicit ProcessTable(std::string procRoot = "/proc");

    // Every process id listed, in the order the kernel lists them.
    std::vector<int> processIDs() const;
    // The executable's path; a replaced or deleted executable reads as the path it had, without
    // the kernel's " (deleted)" mark. Nothing when it cannot be read (a kernel thread, another
    // user's process without the right to look).
    std::optional<std::string> executablePath(int pid) const;
    // The working folder, with the same handling as executablePath.
    std::optional<std::string> workingDirectory(int pid) const;
    // The user the process runs as (the owner of its /proc folder, which follows the
    // effective user id). Nothing when the process is gone.
    std::optional<uid_t> owner(int pid) const;
    // The environment the process started with, "NAME=value" entries. Nothing when it cannot
    // be read (another user's process without the right to look).
    std::optional<std::vector<std::string>> startEnvironment(int pid) const;

    // The desktop-application ids a process runs as, from what the system records of it:
    // the flatpak application its root belongs to, the application scope or service
    // systemd started it in, and the snap whose scope it runs in. Empty when there are none or they
    // cannot be read.
    std::vector<std::string> applicationIDs(int pid) const;
    // The same from the texts: a "/.flatpak-info" key file (its "[Application]" name) and a
    // "/proc/<pid>/cgroup" text, whose "app-[<launcher>-]<id>[-<random>].scope" or
    // "app-[<launcher>-]<id>[@<instance>].service" unit gives the id both with and without
    // what may be the launcher's name in front ("\x2d" in the unit name is a "-" of the id);
    // a snap's "snap.<name>.<app>-<random>.scope" gives the snap's name.
    static std::vector<std::string> applicationIDsOf(std::string_view flatpakInfo,
                                                     std::string_view cgroup);

private:
    std::optional<std::string> link(int pid, const char* name) const;

    std::string procRoot_;
};

} // namespace orvane::platform
