/*
 * Deletes an entry and everything below it, depth first, through folder descriptors and single
 * names instead of full paths. Both `remove` overloads end in `removeEntry`, which examines an
 * entry, unlinks it if it is not a folder, and otherwise opens it, lists it, recurses and then
 * removes the emptied folder. Error texts travel up as return values, while one `KeptFiles` map is
 * passed through the whole recursion to account for files with several links.
 */
#include "OrvaneStorage/Quarantine/TreeRemoval.hpp"

#include "OrvaneCore/Text/UTF8.hpp"
#include "OrvaneStorage/FileAccess/SafeFS.hpp"
#include "Platform/ErrorMessage.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/TableDirectoryStream.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

namespace orvane {

namespace {

// File names are arbitrary bytes, so the name is repaired before it enters a text meant for
// display.
std::string problem(const std::string& name, const std::string& what) {
    return repairedUTF8(name) + ": " + what;
}

std::string failure(const std::string& name, int error) {
    return problem(name, platform::errorMessage(error));
}

} // namespace

TreeRemoval::TreeRemoval(std::shared_ptr<const platform::SystemCalls> calls,
                         std::shared_ptr<const platform::EntryCalls> entries)
    : calls_(std::move(calls)), entries_(std::move(entries)) {}

std::vector<std::string> TreeRemoval::remove(int dirFD, std::string_view name) const noexcept {
    std::int64_t keptBytes = 0;
    return remove(dirFD, name, keptBytes);
}

std::vector<std::string> TreeRemoval::remove(int dirFD, std::string_view name,
                                             std::int64_t& keptBytes) const noexcept {
    keptBytes = 0;
    try {
        KeptFiles kept;
        std::vector<std::string> errors =
            removeEntry(dirFD, std::string(name), 0, std::nullopt, kept);
        // Summed only after the whole tree is done, since a file recorded early may be erased
        // again when its last name goes. If an exception ends the removal, `keptBytes` stays 0.
        for (const auto& [file, bytes] : kept) {
            keptBytes += bytes;
        }
        return errors;
    } catch (const std::exception& error) {
        return {problem(std::string(name), error.what())};
    }
}

std::string TreeRemoval::summary(const std::vector<std::string>& errors) {
    std::string text;
    for (std::size_t index = 0; index < errors.size() && index < 3; ++index) {
        text += (index == 0 ? "" : "; ") + errors[index];
    }
    return text;
}

std::vector<std::string> TreeRemoval::removeEntry(int dirFD, const std::string& name, int depth,
                                                  std::optional<std::int64_t> device,
                                                  KeptFiles& kept) const {
    struct stat status {};
    // The entry is examined without following it, so a symbolic link counts as a non-folder below
    // and the link itself is unlinked, not its target.
    if (calls_->fstatat(dirFD, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) {
            return {};
        }
        return {failure(name, errno)};
    }
    // The whole removal stays on the top entry's file system.
    if (device && static_cast<std::int64_t>(status.st_dev) != *device) {
        return {problem(name, "changed or is a mount point")};
    }
    // The top entry comes without a device and sets it here; each level below receives that same
    // number and is compared with it.
    const std::int64_t ownDevice = device.value_or(static_cast<std::int64_t>(status.st_dev));

    if (!S_ISDIR(status.st_mode)) {
        if (entries_->unlinkat(dirFD, name.c_str(), 0) != 0) {
            return {failure(name, errno)};
        }
        // `status` was read before the unlink, so a link count above 1 means another name
        // remained. For a file with two names in the tree and 8 blocks, the first removal records
        // 8 * 512 = 4096 bytes and the second sees a count of 1 and erases them; if the second
        // name lies outside the tree, the 4096 stay counted.
        const platform::FileKey file{ownDevice, status.st_ino};
        if (status.st_nlink > 1) {
            kept[file] = static_cast<std::int64_t>(status.st_blocks) * 512;
        } else {
            kept.erase(file); // its last name: the blocks are free now
        }
        return {};
    }
    // Each level keeps its folder open while it recurses, so this bounds both the stack and the
    // open descriptors. A folder at depth 511 is still entered and one at 512 is refused, though a
    // plain file at 512 is removed above.
    if (depth > maximumDepth) {
        return {problem(name, "too deep")};
    }
    platform::FileDescriptor folder(calls_->openat(dirFD, name.c_str(), SafeFS::folderOpenFlags));
    if (!folder) {
        return {failure(name, errno)};
    }
    // The name could have been given to another folder between the examination and the open.
    // Comparing device and inode of the opened descriptor proves it is the folder examined.
    struct stat opened {};
    if (calls_->fstat(folder.get(), &opened) != 0 || opened.st_dev != status.st_dev ||
        opened.st_ino != status.st_ino) {
        return {problem(name, "changed or is a mount point")};
    }
    // Unlinking names in a folder needs the owner's write and search permission on it. The other
    // mode bits are kept, and the result is not checked because a folder that stays closed shows
    // up as errors on its entries.
    if ((opened.st_mode & S_IRWXU) != S_IRWXU) {
        entries_->fchmod(folder.get(), (opened.st_mode & 07777) | S_IRWXU);
    }

    // The listing is read whole and closed before anything in it is removed. A listing that
    // cannot be read is this folder's real problem: reported as such, rather than as the
    // "Directory not empty" its removal would answer later.
    std::vector<std::string> names;
    {
        // The stream gets a duplicate, so closing it leaves `folder` open for the recursion below.
        const platform::TableDirectoryStream listing(*calls_, calls_->dup(folder.get()));
        if (!listing) {
            return {failure(name, errno)};
        }
        for (;;) {
            // `readdir` returns null both at the end and on failure; only an `errno` cleared
            // beforehand tells the two apart.
            errno = 0;
            const struct dirent* entry = calls_->readdir(listing.get());
            if (entry == nullptr) {
                if (errno != 0) {
                    return {failure(name, errno)};
                }
                break;
            }
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names.emplace_back(entry->d_name);
            }
        }
    }

    std::vector<std::string> errors;
    for (const std::string& entry : names) {
        std::vector<std::string> found =
            removeEntry(folder.get(), entry, depth + 1, ownDevice, kept);
        errors.insert(errors.end(), std::make_move_iterator(found.begin()),
                      std::make_move_iterator(found.end()));
        // Enough problems end the work on this folder; the entries not yet reached stay, and the
        // non-empty list also keeps the folder itself.
        if (errors.size() > errorLimit) {
            break;
        }
    }
    folder.reset();
    // With errors below, the folder still holds something, and trying to remove it would only add
    // a second, misleading text.
    if (errors.empty() && entries_->unlinkat(dirFD, name.c_str(), AT_REMOVEDIR) != 0) {
        errors.push_back(failure(name, errno));
    }
    return errors;
}

} // namespace orvane
