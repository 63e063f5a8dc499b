#include "OrvaneApp/Model/Cleanup/ProcessSignal.hpp"

#include "OrvaneMetrics/Policies/ProcessIdentityCheck.hpp"

#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {

SignalOutcome signalOwnProcess(const ProcessIdentity& identity, int signal) {
    const auto handle = openVerifiedProcess(identity);
    if (!handle) {
        return SignalOutcome::gone;
    }
    // The owner of a process's /proc folder is its effective user. Read after the handle is
    // bound: should the pid be reused meanwhile, the signal below still reaches nobody.
    struct stat status {};
    const std::string folder = "/proc/" + std::to_string(identity.pid);
    if (::stat(folder.c_str(), &status) != 0) {
        return SignalOutcome::gone;
    }
    if (status.st_uid != ::geteuid()) {
        return SignalOutcome::otherUser;
    }
    switch (handle->sendSignal(signal)) {
    case platform::ProcessHandle::Result::done:
        return SignalOutcome::delivered;
    case platform::ProcessHandle::Result::gone:
        return SignalOutcome::gone;
    case platform::ProcessHandle::Result::failed:
        break;
    }
    return SignalOutcome::failed;
}

bool ownProcessRuns(const ProcessIdentity& identity) {
    const auto handle = openVerifiedProcess(identity);
    if (!handle || handle->hasExited()) {
        return false;
    }
    struct stat status {};
    const std::string folder = "/proc/" + std::to_string(identity.pid);
    return ::stat(folder.c_str(), &status) == 0 && status.st_uid == ::geteuid();
}

} // namespace orvane
