/*
 * Checks an open folder's mount for the read-only flag and words the matching message.
 */
#include "OrvaneStorage/Quarantine/ReadOnlyFolder.hpp"

#include "Platform/QuotedName.hpp"

#include <sys/statvfs.h>

namespace orvane {

bool isReadOnlyFolder(int folderFD) {
    struct statvfs status {};
    // A negative descriptor or a failed call gives false, so false does not prove the folder
    // writable.
    return folderFD >= 0 && ::fstatvfs(folderFD, &status) == 0 && (status.f_flag & ST_RDONLY) != 0;
}

std::string readOnlyFolderSentence(const std::string& folder) {
    return "The folder " + platform::quoted(folder) +
           " is read-only, so nothing can be taken out of it or put back in it.";
}

} // namespace orvane
