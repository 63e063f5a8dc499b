/*
 * Runs the service manager for the helper and decides whether a user counts as an administrator.
 * Stopping and starting a unit both end in runServiceManager, either on the real system through
 * bootoutDaemon and bootstrapDaemon, or through the Actions callbacks, which can be bound to
 * another root. The outcome of these runs is dropped, so callers cannot tell whether a unit really
 * stopped or started.
 */
#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/SystemHelper/SystemHelperService.hpp"
#include "Platform/ChildProcess.hpp"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace orvane::SystemHelperService {
namespace {

constexpr auto toolTimeout = std::chrono::seconds(60);

// Runs a tool with its output dropped; its exit status, or nothing when it could not start
// or did not end in time.
std::optional<int> runQuietly(const std::string& program,
                              const std::vector<std::string>& arguments) {
    try {
        platform::RunOptions options;
        options.standardError = platform::Redirection::nullDevice();
        options.outputLimit = 64 * 1024;
        const auto result = platform::run(program, arguments, toolTimeout, options);
        // An exit status means something only for a normal exit; a time-out or another kind of
        // ending gives nothing.
        if (result.timedOut || !result.termination ||
            result.termination->reason != platform::Termination::Reason::exit) {
            return std::nullopt;
        }
        return result.termination->status;
    } catch (const platform::LaunchError&) {
        return std::nullopt;
    }
}

void runServiceManager(const std::string& root, const char* verb, const std::string& unitPath) {
    // The unit is addressed by file name, so /x/a.service becomes a.service. The "--" keeps a name
    // that starts with a dash from being read as an option.
    runQuietly(serviceManagerTool(root), {verb, "--", PathUtil::lastComponent(unitPath)});
}

} // namespace

std::string serviceManagerTool(const std::string& root) {
    return root + "/usr/bin/systemctl";
}

void bootoutDaemon(const std::string& unitPath) {
    runServiceManager("", "stop", unitPath);
}

void bootstrapDaemon(const std::string& unitPath) {
    runServiceManager("", "start", unitPath);
}

Actions Actions::standard() {
    return under("");
}

Actions Actions::under(const std::string& root) {
    // Both callbacks copy root, because they outlive this call and its reference.
    return Actions{
        [root](const std::string& unitPath) { runServiceManager(root, "stop", unitPath); },
        [root](const std::string& unitPath) { runServiceManager(root, "start", unitPath); },
        nullptr,
    };
}

bool isAdministrator(uid_t uid) {
    if (uid == 0) {
        return true;
    }
    std::vector<char> buffer(16384);
    passwd account{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 for an unknown user as well and then leaves found null, so both are
    // tested.
    if (::getpwuid_r(uid, &account, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return false;
    }
    std::vector<gid_t> groups(64);
    int count = static_cast<int>(groups.size());
    // When the array is too small, getgrouplist returns -1 and stores the needed number in count:
    // with 80 groups the first call fails at 64 and the second fits. A count that did not grow
    // ends the loop, which would otherwise never finish.
    while (::getgrouplist(account.pw_name, account.pw_gid, groups.data(), &count) < 0) {
        if (count <= static_cast<int>(groups.size())) {
            return false;
        }
        groups.resize(static_cast<std::size_t>(count));
    }
    // Cuts off the unused slots. They hold 0 and would otherwise match a named group whose id is
    // 0.
    groups.resize(static_cast<std::size_t>(count));
    for (const char* name : {"admin", "sudo", "wheel"}) {
        std::vector<char> groupBuffer(16384);
        group entry{};
        group* named = nullptr;
        if (::getgrnam_r(name, &entry, groupBuffer.data(), groupBuffer.size(), &named) == 0 &&
            named != nullptr &&
            std::find(groups.begin(), groups.end(), named->gr_gid) != groups.end()) {
            return true;
        }
    }
    return false;
}

} // namespace orvane::SystemHelperService
