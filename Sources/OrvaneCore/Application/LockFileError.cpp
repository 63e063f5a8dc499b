#include "OrvaneCore/Application/LockFileError.hpp"

#include "Platform/ErrorMessage.hpp"

#include <sys/stat.h>

namespace orvane {

namespace {

const char* kindOf(mode_t type) {
    switch (type) {
    case S_IFIFO:
        return "a FIFO (named pipe)";
    case S_IFDIR:
        return "a folder";
    case S_IFLNK:
        return "a symbolic link";
    case S_IFCHR:
    case S_IFBLK:
        return "a device";
    case S_IFSOCK:
        return "a socket";
    default:
        return "not a regular file";
    }
}

} // namespace

std::string LockFileError::sentence(const std::string& path,
                                    const platform::LockFileOpening& opening) {
    if (opening.foreignType != 0) {
        return "The lock file " + path + " is " + kindOf(opening.foreignType) +
               ", not a regular file, so Kestrin did not use it and changed nothing. Move it out "
               "of the way, then try again.";
    }
    return "The lock file " + path + " could not be opened (" +
           platform::errorMessage(opening.error) + "), so Kestrin changed nothing.";
}

LockFileError::LockFileError(const std::string& path, const platform::LockFileOpening& opening)
    : Error(sentence(path, opening)) {}

} // namespace orvane
