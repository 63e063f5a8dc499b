#pragma once

#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace orvane::platform {

// What a report of open files needs to know of the running processes, read from a proc file
// system (normally /proc; tests give a fixture tree). Every reading is fresh; a process that
// ended meanwhile, or whose entries this process may not read, gives nothing.
class ProcessDescriptorReader {
public:
    explicit ProcessDescriptorReader(std::string procRoot = "/proc");

    // The ids of the processes listed now, ascending.
    std::vector<pid_t> processIDs() const;
    // The targets of the process's descriptor links that name file-system objects (absolute
    // paths, exactly as the kernel reports them); sockets, pipes and anonymous descriptors
    // are left out, and so are folders: a folder's descriptor can only read its listing.
    std::vector<std::string> openPaths(pid_t pid) const;
    // The files the process has mapped into its memory (its maps), each once, whether or not
    // it still holds a descriptor of them: a shared mapping writes into its file with no
    // descriptor and without moving the file's times. Deleted files are left out.
    std::vector<std::string> mappedPaths(pid_t pid) const;
    // What the process holds: `openPaths`, then those of `mappedPaths` not among them.
    std::vector<std::string> heldPaths(pid_t pid) const;
    // `heldPaths`, or none when the process still runs but its descriptors or maps may not
    // be read here (another user's program, or one that forbade it): it may hold anything.
    // A kernel thread holds no file of a user's and answers what it shows.
    std::optional<std::vector<std::string>> heldPathsIfReadable(pid_t pid) const;
    std::optional<std::string> executablePath(pid_t pid) const;
    // The kernel's short command name; none when empty or unreadable.
    std::optional<std::string> shortName(pid_t pid) const;
    std::optional<pid_t> parentID(pid_t pid) const;
    // The command line, the program name first; empty when unreadable.
    std::vector<std::string> arguments(pid_t pid) const;

private:
    std::optional<std::vector<std::string>> readOpenPaths(pid_t pid) const;
    std::optional<std::vector<std::string>> readMappedPaths(pid_t pid) const;
    bool isRunningUserProcess(pid_t pid) const;

    std::string root_;
};

} // namespace orvane::platform
