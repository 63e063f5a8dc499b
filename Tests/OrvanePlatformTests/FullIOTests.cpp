/*
 * Tests that FullIO::writeAt puts a whole buffer at an offset or fails with a usable errno, and
 * leaves the descriptor's position alone. The first two tests pass a function in place of pwrite
 * that cuts writes short, interrupts them or takes nothing; the last uses the real call. Each
 * starts from a file with known content and reads it back by path where the content matters.
 */
#include "Platform/FileDescriptor.hpp"
#include "Platform/FullIO.hpp"
#include "Support/TemporaryFolder.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>

namespace orvane::platform {
namespace {

using orvane::testing::TemporaryFolder;

// Reads through a stream of its own, so the position of the descriptor under test is not moved.
std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

FileDescriptor openForWriting(const std::string& path, const std::string& content) {
    // The temporary stream is destroyed at the end of this statement, so the content is written
    // out before the file is opened again.
    std::ofstream(path, std::ios::binary) << content;
    return FileDescriptor(::open(path.c_str(), O_RDWR | O_CLOEXEC));
}

// A kernel finishes a positional write to a local file in one call; a signal or a file system
// that takes a little at a time does not. These stand-ins for pwrite write to the real file,
// but take at most `piece` bytes a call and are interrupted before every call that would
// write, as often as `interruptionsEach` says.
struct Stinting {
    const char* name;
    std::size_t piece;
    int interruptionsEach;
};

TEST(FullIO, APositionalWriteCutShortOrInterruptedIsCompleted) {
    const Stinting cases[] = {
        {"three bytes a call", 3, 0},
        {"interrupted before each call", 4096, 1},
        {"one byte a call, interrupted twice before each", 1, 2},
    };
    const std::string line = "/home/you/Projects/Old work\n";
    for (const auto& [name, piece, interruptionsEach] : cases) {
        TemporaryFolder folder;
        const auto path = folder / "archive-work";
        const FileDescriptor fd = openForWriting(path, "/a\n/b\n");
        int calls = 0;
        int interruptions = 0;
        const FullIO::PositionalWrite stinting = [&](int to, const void* data, std::size_t size,
                                                     off_t offset) -> ssize_t {
            ++calls;
            // Each write is preceded by its full number of interruptions, because the counter
            // returns to zero once a write goes through.
            if (interruptions < interruptionsEach) {
                ++interruptions;
                errno = EINTR;
                return -1;
            }
            interruptions = 0;
            return ::pwrite(to, data, std::min(size, piece), offset);
        };

        EXPECT_TRUE(FullIO::writeAt(fd.get(), line.data(), line.size(), 3, stinting)) << name;

        // Offset 3 keeps "/a\n" and replaces "/b\n"; the file grows from 6 to 3 + 28 = 31 bytes.
        EXPECT_EQ(contentOf(path), "/a\n" + line) << name;
        EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 0) << name << ": the position stays";
        // The 28 bytes take 10 calls at three bytes each, 2 calls with one interruption, and 28 *
        // 3 = 84 calls in the last case.
        EXPECT_GT(calls, 1) << name << ": the stand-in did cut the write";
    }
}

TEST(FullIO, APositionalWriteThatTakesNothingFailsWithAnInputOutputError) {
    TemporaryFolder folder;
    const auto path = folder / "file";
    const FileDescriptor fd = openForWriting(path, "");
    const FullIO::PositionalWrite takesNothing = [](int, const void*, std::size_t, off_t) {
        return ssize_t{0};
    };

    // Cleared so that the EIO below can only come from writeAt: a write that returns 0 sets no
    // errno, and retrying it might never end.
    errno = 0;
    EXPECT_FALSE(FullIO::writeAt(fd.get(), "data", 4, 0, takesNothing));
    EXPECT_EQ(errno, EIO);
}

TEST(FullIO, APositionalWriteOfTheRealCallLandsAtItsOffsetAndReportsErrors) {
    TemporaryFolder folder;
    const auto path = folder / "file";
    const FileDescriptor fd = openForWriting(path, "0123456789");

    // Replaces the last two of ten bytes and adds one, so a write may run past the end of the
    // file.
    EXPECT_TRUE(FullIO::writeAt(fd.get(), "abc", 3, 8));
    EXPECT_EQ(contentOf(path), "01234567abc");
    EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 0);

    const FileDescriptor readOnly(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    errno = 0;
    EXPECT_FALSE(FullIO::writeAt(readOnly.get(), "x", 1, 0));
    EXPECT_EQ(errno, EBADF);
    EXPECT_EQ(contentOf(path), "01234567abc");
}

} // namespace
} // namespace orvane::platform
