#include "Platform/FileDescriptor.hpp"
#include "Platform/WriteLease.hpp"
#include "Support/TemporaryFolder.hpp"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvane::platform {
namespace {

using orvane::testing::TemporaryFolder;

FileDescriptor openForReading(const std::string& path) {
    return FileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
}

// Opens the file in a child process without waiting for the lease: the open fails at once,
// and the lease is broken all the same.
int openedInChild(const std::string& path) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ::_exit(fd < 0 && errno == EWOULDBLOCK ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WriteLease, IsHeldOnlyWhileNobodyElseHoldsTheFileAndBreaksWhenAnyoneOpensIt) {
    TemporaryFolder folder;
    folder.writeFile("data", 4096);
    const std::string file = folder / "data";
    const FileDescriptor fd = openForReading(file);
    {
        const WriteLease lease(fd.get());
        ASSERT_EQ(lease.state(), WriteLease::State::held) << lease.error();
        EXPECT_TRUE(lease.unbroken());
        EXPECT_EQ(openedInChild(file), 0) << "the open waits for the lease";
        EXPECT_FALSE(lease.unbroken());
    }
    // Released: it can be taken again, and other opens go through.
    {
        const WriteLease again(fd.get());
        EXPECT_EQ(again.state(), WriteLease::State::held);
    }
    const FileDescriptor other = openForReading(file);
    ASSERT_TRUE(other);
    EXPECT_EQ(WriteLease(fd.get()).state(), WriteLease::State::fileInUse);
}

// A shared mapping keeps the file open after its descriptor is closed.
TEST(WriteLease, AMappingOfTheFileHoldsItOpen) {
    TemporaryFolder folder;
    folder.writeFile("data", 4096);
    const std::string file = folder / "data";
    void* mapping = nullptr;
    {
        const FileDescriptor writer(::open(file.c_str(), O_RDWR | O_CLOEXEC));
        mapping = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, writer.get(), 0);
        ASSERT_NE(mapping, MAP_FAILED);
    }
    const FileDescriptor fd = openForReading(file);
    EXPECT_EQ(WriteLease(fd.get()).state(), WriteLease::State::fileInUse);
    ::munmap(mapping, 4096);
    EXPECT_EQ(WriteLease(fd.get()).state(), WriteLease::State::held);
}

} // namespace
} // namespace orvane::platform
