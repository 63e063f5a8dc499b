/*
 * Builds the sentence for a lock file that failed to open, and the constructor passes that same
 * sentence to Error as its message.
 */
#include "OrvaneCore/Application/LockFileError.hpp"

#include "OrvaneCore/Application/DataFileError.hpp"
#include "Platform/ErrorMessage.hpp"

namespace orvane {

std::string LockFileError::sentence(const std::string& path,
                                    const platform::LockFileOpening& opening) {
    // A foreign type is tested first and settles the wording alone; opening.error is read only
    // when foreignType is 0.
    if (opening.foreignType != 0) {
        return "The lock file " + path + " is " + DataFileError::kindOf(opening.foreignType) +
               ", not a regular file, so Kestrin did not use it and changed nothing. Move it out "
               "of the way, then try again.";
    }
    return "The lock file " + path + " could not be opened (" +
           platform::errorMessage(opening.error) + "), so Kestrin changed nothing.";
}

LockFileError::LockFileError(const std::string& path, const platform::LockFileOpening& opening)
    : Error(sentence(path, opening)) {}

} // namespace orvane
