#include "Platform/DescriptorBudget.hpp"
#include "Support/OpenDescriptors.hpp"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::platform {
namespace {

// How many descriptors this process's table holds room for, as the kernel reports it.
std::size_t descriptorTableSize() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("FDSize:")) {
            return std::stoul(line.substr(7));
        }
    }
    return 0;
}

using testing::openDescriptorCount;

TEST(DescriptorBudget, RoomForDescriptorsIsMadeWithNothingLeftOpen) {
    const std::size_t open = openDescriptorCount();
    makeRoomForDescriptors(5000);
    EXPECT_GE(descriptorTableSize(), 5000U);
    EXPECT_EQ(openDescriptorCount(), open);
}

// Never past the soft limit, and no failure there: in a child, so that the lowered limit
// stays there.
TEST(DescriptorBudget, RoomForDescriptorsStopsAtTheSoftLimit) {
    const pid_t child = ::fork();
    if (child == 0) {
        struct rlimit limit {};
        ::getrlimit(RLIMIT_NOFILE, &limit);
        limit.rlim_cur = 200;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        const std::size_t before = descriptorTableSize();
        const std::size_t open = openDescriptorCount();
        makeRoomForDescriptors(5000);
        const bool held = descriptorTableSize() <= std::max<std::size_t>(before, 256) &&
                          openDescriptorCount() == open;
        ::_exit(held ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
} // namespace orvane::platform
