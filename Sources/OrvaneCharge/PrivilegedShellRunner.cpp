/*
 * Runs a script through pkexec and turns the way the child ended into a plain return or an
 * exception. Only a normal exit with status 0 counts as success; a signal, another status or no
 * known termination ends in a throw.
 */
#include "OrvaneCharge/PrivilegedShellRunner.hpp"

#include "OrvaneCharge/ChargeControlError.hpp"
#include "OrvaneCore/Text/UTF8.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/Trim.hpp"

#include <string_view>

namespace orvane {

void PrivilegedShellRunner::runAsAdministrator(const std::string& script,
                                               const std::vector<std::string>& arguments,
                                               const std::string& /*prompt*/) {
    platform::LaunchOptions options;
    options.standardInput = platform::Redirection::inherit();
    options.standardOutput = platform::Redirection::nullDevice();
    options.standardError = platform::Redirection::capture();
    // The word after the script becomes $0, so the first of the arguments is $1; without it they
    // would shift by one.
    std::vector<std::string> shell{"/bin/sh", "-c", script, "kestrin"};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    platform::ChildProcess child(pkexec_, shell, options);
    // Drained before the wait: a child blocked on a full error pipe would never exit.
    const platform::CapturedOutput output = child.readOutput();
    child.wait();
    child.closePipes();
    const auto termination = child.termination();
    if (termination && *termination == platform::Termination::exited(0)) {
        return;
    }
    if (termination && *termination == platform::Termination::exited(dismissedStatus)) {
        throw ChargeControlError("Cancelled at the administrator prompt.");
    }
    const std::string_view errors = output.standardError;
    // Output that is not valid UTF-8 is dropped whole, leaving the prefix alone.
    throw ChargeControlError(
        "Administrator command failed: " +
        (isValidUTF8(errors) ? std::string(platform::trimmed(errors)) : std::string()));
}

} // namespace orvane
