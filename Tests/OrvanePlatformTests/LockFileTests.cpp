/*
 * Lays out a named pipe, a folder, a symbolic link and a socket in a temporary folder and tries to
 * open each as a lock file, beside a regular and a missing one. For each case the reported type,
 * the descriptor and the error have to agree with one another. Afterwards it checks that no file
 * appeared where none was to be made.
 */
#include "Platform/LockFile.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace orvane::platform {
namespace {

using orvane::testing::TemporaryFolder;

// A lock file is made when missing and opened when it is a regular file; whatever else
// stands at its name is refused at once and named by its type, never waited on.
TEST(LockFile, OnlyARegularFileIsOpenedAndNothingElseIsWaitedOn) {
    TemporaryFolder folder;
    // A plain read-only open of a pipe blocks until a writer comes, so an opening that waits would
    // hang here.
    const std::string fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string directory = folder / "folder";
    std::filesystem::create_directory(directory);
    // The target does not exist: an opening that followed the link with O_CREAT would create it,
    // which the check after the loop would reveal.
    const std::string link = folder / "link";
    std::filesystem::create_symlink(folder / "elsewhere", link);
    const std::string socketPath = folder / "socket";
    const FileDescriptor listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte less than the field is copied into the zeroed address, so the path stays
    // null-terminated.
    socketPath.copy(address.sun_path, sizeof(address.sun_path) - 1);
    ASSERT_EQ(::bind(listening.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address),
              0);

    struct Case {
        std::string path;
        int flags;
        mode_t foreignType;
    };
    // The order matters: the first case creates the file that the second opens without O_CREAT.
    const Case cases[] = {
        {folder / "made", O_RDWR | O_CREAT, 0},   {folder / "made", O_RDONLY, 0},
        {fifo, O_RDONLY | O_CREAT, S_IFIFO},      {fifo, O_RDWR | O_CREAT, S_IFIFO},
        {directory, O_RDONLY | O_CREAT, S_IFDIR}, {directory, O_RDWR | O_CREAT, S_IFDIR},
        {link, O_RDWR | O_CREAT, S_IFLNK},        {socketPath, O_RDONLY | O_CREAT, S_IFSOCK},
        {folder / "missing", O_RDONLY, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " flags " + std::to_string(c.flags));
        const LockFileOpening opening = openLockFile(c.path, c.flags, 0600);
        EXPECT_EQ(opening.foreignType, c.foreignType);
        // A foreign type of 0 does not yet mean success: a missing file opened without O_CREAT has
        // no type to report but still gives an error.
        const bool opens = c.foreignType == 0 && !c.path.ends_with("missing");
        EXPECT_EQ(static_cast<bool>(opening.descriptor), opens);
        EXPECT_EQ(opening.error == 0, opens);
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "elsewhere"));
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));
}

} // namespace
} // namespace orvane::platform
