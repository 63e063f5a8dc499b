#pragma once

#include "OrvaneCore/Error.hpp"
#include "OrvaneStorage/FileAccess/FileIdentity.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/SystemCalls.hpp"

#include <cstdint>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvane {

// The one way to reach a directory or a name when a symbolic link must never redirect
// the access: every component is opened relative to its parent without following a
// link, so a link planted anywhere on the path makes the open fail instead.
// Holds no state beyond the system-call table; usable from any thread at once.
class SafeFS {
public:
    // The error of every opening operation. what() is the description: the failing
    // step, " (", the path as passed, "): " and the system's message for the code.
    class Failure : public Error {
    public:
        Failure(std::string path, int code, std::string whatFailed);

        // The path as the caller passed it, or "/" when the root could not be opened.
        const std::string& path() const { return path_; }
        // The system error number, or EINVAL for a refused path.
        int code() const { return code_; }
        // Which step failed, e.g. "cannot open component 'x' without following links".
        const std::string& whatFailed() const { return whatFailed_; }

        friend bool operator==(const Failure& a, const Failure& b) {
            return a.path_ == b.path_ && a.code_ == b.code_ && a.whatFailed_ == b.whatFailed_;
        }

    private:
        std::string path_;
        int code_;
        std::string whatFailed_;
    };

    struct Parent {
        platform::FileDescriptor fd;
        // The last component of the path, as bytes.
        std::string name;
    };

    // A name examined relative to an open directory, the link itself rather than its target.
    struct Examined {
        FileIdentity identity;
        bool isSymlink = false;
        std::int64_t size = 0;
        // st_blocks × 512.
        std::int64_t allocated = 0;
    };

    explicit SafeFS(
        std::shared_ptr<const platform::SystemCalls> calls = platform::SystemCalls::shared());
    explicit SafeFS(platform::SystemCalls calls);

    // The flags of every no-follow open of a folder: read-only, non-blocking, directories only,
    // closed on exec.
    static constexpr int folderOpenFlags =
        O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_DIRECTORY | O_CLOEXEC;

    // Opens the subfolder `name` of the open directory `parentFD` without following a link;
    // an invalid descriptor on failure, with errno set.
    platform::FileDescriptor openSubfolder(int parentFD, const char* name) const;

    // Whether a failed no-follow open of a folder means the folder is no longer there:
    // nothing at the path, a component that is no longer a folder, or one replaced by a link.
    // Every other failure (denied access, no descriptors or memory left, an I/O error) says
    // nothing about the folder's content, so what is known of it must stay.
    static bool meansGone(int errorNumber);

    const platform::SystemCalls& calls() const { return *calls_; }
    const std::shared_ptr<const platform::SystemCalls>& sharedCalls() const { return calls_; }

    // A read-only descriptor of the directory at `path`, opened one component at a time
    // without following links. Throws Failure; leaves no other descriptor open.
    platform::FileDescriptor openDirectory(std::string_view path) const;

    // The parent directory of `path`, opened as openDirectory does, and the last name.
    Parent openParent(std::string_view path) const;

    // Nothing when the name cannot be examined.
    std::optional<Examined> identity(int dirFD, std::string_view name) const;

    // Bytes available to an unprivileged user on the volume holding `path`, or nothing.
    std::optional<std::int64_t> freeBytes(std::string_view path) const;

    // Raises the soft limit of open descriptors toward `wanted` (at most the hard limit
    // and 10240); never lowers it, never fails.
    void raiseDescriptorLimit(std::uint64_t wanted) const;

private:
    std::shared_ptr<const platform::SystemCalls> calls_;
};

} // namespace orvane
