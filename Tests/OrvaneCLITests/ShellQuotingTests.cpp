/*
 * Checks the quoting of printed commands twice: against the exact text, and by letting bash expand
 * it back to the original bytes.
 */
#include "OrvaneCLI/SystemHelperCommand.hpp"
#include "Platform/ChildProcess.hpp"

#include <chrono>
#include <gtest/gtest.h>

namespace orvane::cli {
namespace {

TEST(ShellQuoting, APrintedCommandNamesTheSameBytesInTheShell) {
    // Valid UTF-8 gets plain single quotes; an invalid byte switches to the $'…' form with hex
    // escapes. The literal is split after \xE9 because C++ would otherwise read the following "a"
    // as another hex digit.
    const std::pair<std::string, std::string> cases[] = {
        {"/var/log/a b", "'/var/log/a b'"},
        {"it's", "'it'\\''s'"},
        {"/var/cache/bad\xFF", "$'/var/cache/bad\\xff'"},
        {"caf\xC3\xA9 it's\\\xE9"
         "a",
         "$'caf\xC3\xA9 it\\'s\\\\\\xe9a'"},
        {"line\nbreak\x80", "$'line\nbreak\\x80'"},
    };
    for (const auto& [text, quoted] : cases) {
        EXPECT_EQ(shellQuoted(text), quoted);
        const auto shell =
            platform::run("/bin/bash", {"-c", "printf %s " + quoted}, std::chrono::seconds(10));
        EXPECT_EQ(shell.standardOutput, text) << quoted;
    }
}

} // namespace
} // namespace orvane::cli
