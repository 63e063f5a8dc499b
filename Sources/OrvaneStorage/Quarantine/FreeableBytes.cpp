/*
 * Adds up the blocks below one entry by a recursive walk relative to open folder descriptors.
 * Files with one name and folders go straight into a running sum; files with several names are
 * gathered by inode and judged only in result(), when it is known how many of their names the walk
 * met.
 */
#include "OrvaneStorage/Quarantine/FreeableBytes.hpp"

#include "OrvaneStorage/FileAccess/SafeFS.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/SystemFiles.hpp"

#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace orvane {

namespace {

// Each level keeps a folder descriptor open and uses stack, so the depth needs a bound. A folder
// below it is still counted itself but not entered.
constexpr int maximumDepth = 512;

struct MultiLinkFile {
    std::int64_t bytes = 0;
    nlink_t links = 0;
    nlink_t namesInside = 0;
};

struct Walk {
    dev_t device = 0;
    std::int64_t ownBlocks = 0;
    std::map<ino_t, MultiLinkFile> multiLinked;

    // A folder's link count does not tell of other names for it, so folders are summed directly.
    // st_blocks is in units of 512 bytes: 8 blocks are 4096.
    void count(const struct stat& status) {
        if (S_ISDIR(status.st_mode) || status.st_nlink <= 1) {
            ownBlocks += static_cast<std::int64_t>(status.st_blocks) * 512;
            return;
        }
        // The inode alone is key enough because the walk stays on one device. A second name
        // overwrites the size instead of adding it and raises only namesInside.
        MultiLinkFile& file = multiLinked[status.st_ino];
        file.bytes = static_cast<std::int64_t>(status.st_blocks) * 512;
        file.links = status.st_nlink;
        ++file.namesInside;
    }

    void visitFolder(int folderFD, int depth) {
        if (depth > maximumDepth) {
            return;
        }
        const auto names = platform::SystemFiles::entries(folderFD);
        if (!names) {
            return;
        }
        for (const std::string& name : *names) {
            visit(folderFD, name.c_str(), depth + 1);
        }
    }

    void visit(int dirFD, const char* name, int depth) {
        struct stat status {};
        if (::fstatat(dirFD, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || status.st_dev != device) {
            return;
        }
        count(status);
        if (!S_ISDIR(status.st_mode)) {
            return;
        }
        const platform::FileDescriptor folder(::openat(dirFD, name, SafeFS::folderOpenFlags));
        // The name may have been swapped between fstatat and openat; the descriptor must show the
        // inode that was counted, or the walk would measure another folder.
        struct stat opened {};
        if (!folder || ::fstat(folder.get(), &opened) != 0 || opened.st_ino != status.st_ino ||
            opened.st_dev != device) {
            return;
        }
        visitFolder(folder.get(), depth);
    }

    FreeableBytes result() const {
        FreeableBytes bytes{.freed = ownBlocks};
        // A 4096-byte file with 3 links and 2 names met here goes to keptElsewhere; with all 3 met
        // it goes to freed.
        for (const auto& [inode, file] : multiLinked) {
            (file.namesInside < file.links ? bytes.keptElsewhere : bytes.freed) += file.bytes;
        }
        return bytes;
    }
};

} // namespace

std::optional<FreeableBytes> freeableBytes(int dirFD, std::string_view name) noexcept {
    try {
        const std::string entry(name);
        struct stat status {};
        if (::fstatat(dirFD, entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            return std::nullopt;
        }
        Walk walk;
        walk.device = status.st_dev;
        walk.visit(dirFD, entry.c_str(), 0);
        return walk.result();
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace orvane
