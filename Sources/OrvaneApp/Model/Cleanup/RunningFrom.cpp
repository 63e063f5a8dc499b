/*
 * Finds the user's processes whose program lies in given folders, and later tells whether one of
 * them still runs. The search returns identities and not bare pids, so that the later question is
 * about the same process even if its number has been given to another.
 */
#include "OrvaneApp/Model/Cleanup/RunningFrom.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneMetrics/Policies/ProcessIdentityCheck.hpp"
#include "Platform/ProcessTable.hpp"

#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

namespace {

// A process that ends before the stat has no folder left and counts as not owned, so the search
// passes over it.
bool ownedByThisUser(int pid) {
    struct stat status {};
    const std::string folder = "/proc/" + std::to_string(pid);
    return ::stat(folder.c_str(), &status) == 0 && status.st_uid == ::geteuid();
}

} // namespace

std::vector<ProcessIdentity> processesRunningFrom(const std::vector<std::string>& folders) {
    std::vector<std::string> places;
    for (const auto& folder : folders) {
        if (!folder.empty()) {
            // One closing slash is dropped, so "/opt/tool/" and "/opt/tool" are compared as the
            // same place.
            places.push_back(folder.ends_with('/') ? folder.substr(0, folder.size() - 1) : folder);
        }
    }
    std::vector<ProcessIdentity> found;
    // With no usable folder the process table is not read at all.
    if (places.empty()) {
        return found;
    }
    const platform::ProcessTable table;
    const int self = static_cast<int>(::getpid());
    for (const int pid : table.processIDs()) {
        // This program leaves itself out, so a caller that acts on the result does not act on its
        // own process. Ownership is tested before the executable's path is looked up.
        if (pid <= 0 || pid == self || !ownedByThisUser(pid)) {
            continue;
        }
        const auto executable = table.executablePath(pid);
        // Without a known executable there is nothing to compare with the folders.
        if (!executable) {
            continue;
        }
        for (const auto& place : places) {
            // A folder whose programs run from inside it, or one program (an AppImage) itself.
            if (PathUtil::isSameOrInside(*executable, place)) {
                // The identity is taken only after a match and may be missing, for instance if the
                // process has ended since the table was read; it is then left out.
                if (auto identity = ProcessIdentity::of(pid)) {
                    found.push_back(*identity);
                }
                // One match is enough. With "/opt/a" and "/opt/a/bin" both given, a program in the
                // second would otherwise be listed twice.
                break;
            }
        }
    }
    return found;
}

// Asks only about the process and not about its owner. A handle that cannot be opened on this
// identity means no, as does a process that has exited.
bool isStillRunning(const ProcessIdentity& identity) {
    const auto handle = openVerifiedProcess(identity);
    return handle && !handle->hasExited();
}

} // namespace orvane
