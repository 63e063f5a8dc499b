// Runs here as polkit's pkexec with /bin/sh; no AppleScript runs on this system.
#pragma once

#include "OrvaneCharge/PrivilegedRunner.hpp"

#include <filesystem>

namespace orvane {

// The administrator runner of the front ends. Backed here by polkit: the script runs as
// "pkexec /bin/sh -c <script> kestrin <arguments…>", whose agent shows the system's own password
// prompt. polkit shows its action's message rather than a caller's text, so `prompt` is not
// displayed.
//
// There is no time-out: the prompt stays open as long as the user leaves it.
class PrivilegedShellRunner : public PrivilegedRunner {
public:
    // pkexec's status when the user dismissed the authentication dialog.
    static constexpr int dismissedStatus = 126;

    explicit PrivilegedShellRunner(std::filesystem::path pkexec = "/usr/bin/pkexec")
        : pkexec_(std::move(pkexec)) {}

    // Throws platform::LaunchError when pkexec cannot be started, ChargeControlError
    // "Cancelled at the administrator prompt." when the prompt was dismissed, and
    // "Administrator command failed: " with the trimmed error output otherwise.
    using PrivilegedRunner::runAsAdministrator;
    void runAsAdministrator(const std::string& script, const std::vector<std::string>& arguments,
                            const std::string& prompt) override;

private:
    std::filesystem::path pkexec_;
};

} // namespace orvane
