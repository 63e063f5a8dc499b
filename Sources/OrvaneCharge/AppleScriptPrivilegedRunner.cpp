/*
 * Runs a shell script with administrator rights through the program in `pkexec_` and waits for its
 * end. Success is a silent return; every other end becomes a ChargeControlError, with a dismissed
 * prompt told apart from a failed command. Standard output is discarded, while the error text is
 * kept for the message.
 */
#include "OrvaneCharge/AppleScriptPrivilegedRunner.hpp"

#include "OrvaneCharge/ChargeControlError.hpp"
#include "OrvaneCore/Text/UTF8.hpp"
#include "Platform/ChildProcess.hpp"

#include <string_view>

namespace orvane {

namespace {

std::string trimmed(std::string_view text) {
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

} // namespace

void AppleScriptPrivilegedRunner::runAsAdministrator(const std::string& script,
                                                     const std::vector<std::string>& arguments,
                                                     const std::string& /*prompt*/) {
    platform::LaunchOptions options;
    options.standardInput = platform::Redirection::inherit();
    options.standardOutput = platform::Redirection::nullDevice();
    options.standardError = platform::Redirection::capture();
    // After -c and the script, "kestrin" fills $0, so the first of `arguments` arrives as $1.
    std::vector<std::string> shell{"/bin/sh", "-c", script, "kestrin"};
    shell.insert(shell.end(), arguments.begin(), arguments.end());
    platform::ChildProcess child(pkexec_, shell, options);
    // Read before waiting: a child that fills the pipe blocks until someone reads, and the wait
    // would then not end.
    const platform::CapturedOutput output = child.readOutput();
    child.waitWithoutRunLoop();
    child.closePipes();
    const auto termination = child.termination();
    if (termination && *termination == platform::Termination::exited(0)) {
        return;
    }
    if (termination && *termination == platform::Termination::exited(dismissedStatus)) {
        throw ChargeControlError("Cancelled at the administrator prompt.");
    }
    const std::string_view errors = output.standardError;
    // Error text that is not valid UTF-8 is left out whole, so the message then ends after the
    // colon.
    throw ChargeControlError("Administrator command failed: " +
                             (isValidUTF8(errors) ? trimmed(errors) : std::string()));
}

} // namespace orvane
