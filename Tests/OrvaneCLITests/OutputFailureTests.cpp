#include "KestrinSession.hpp"
#include "Platform/FileDescriptor.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

namespace orvane::testing {
namespace {

// An answer that could not be written is no success: a full disk under standard output ends
// the run with status 1 and a sentence on standard error; a failing status stays as it was.
TEST(OutputFailureTest, AnAnswerLostToAFullDiskIsAFailure) {
    const platform::FileDescriptor full(::open("/dev/full", O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(full) << "this machine has no /dev/full";
    const struct {
        std::vector<std::string> arguments;
        int status;
    } cases[] = {
        {{"quarantine", "list"}, 1},
        {{"cpu-limit", "list"}, 1},
        {{"remove", "nothing"}, 2},
    };
    KestrinSession session;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        platform::LaunchOptions options;
        options.environment = session.environment();
        options.standardOutput = platform::Redirection::fileDescriptor(full.get());
        platform::ChildProcess child(KESTRIN_EXECUTABLE, c.arguments, options);
        const auto output = child.readOutput(platform::deadlineAfter(std::chrono::minutes(2)));
        child.waitFor(std::chrono::minutes(1));
        EXPECT_EQ(child.termination(), platform::Termination::exited(c.status));
        EXPECT_NE(output.standardError.find("kestrin: the answer could not be written to standard "
                                            "output: No space left on device.\n"),
                  std::string::npos)
            << output.standardError;
    }
}

} // namespace
} // namespace orvane::testing
