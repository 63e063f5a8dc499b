/*
 * Builds the sentence for a data file that could not be opened. What stands at the path takes
 * precedence over the system's error, which is worded only when no foreign type was found.
 */
#include "OrvaneCore/Application/DataFileError.hpp"

#include "Platform/ErrorMessage.hpp"

#include <sys/stat.h>

namespace orvane {

const char* DataFileError::kindOf(mode_t type) {
    // Compares whole values, so the permission bits must be masked off first: S_IFIFO matches, but
    // S_IFIFO | 0644 would fall through to the default.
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

std::string DataFileError::foreignSentence(const std::string& path, mode_t type) {
    return "Kestrin's file " + path + " is " + kindOf(type) +
           ", not a regular file, so Kestrin did not use it. Move it out of the way, then try "
           "again.";
}

std::string DataFileError::sentence(const std::string& path,
                                    const platform::DataFileOpening& opening) {
    // Zero means no foreign type was recorded; only then does the error number explain the
    // failure.
    if (opening.foreignType != 0) {
        return foreignSentence(path, opening.foreignType);
    }
    return "Kestrin's file " + path + " could not be opened (" +
           platform::errorMessage(opening.error) + ").";
}

DataFileError::DataFileError(const std::string& path, const platform::DataFileOpening& opening)
    : Error(sentence(path, opening)) {}

} // namespace orvane
