/*
 * Words the failure to make a folder by looking at the path again when the error is built, so the
 * sentence reflects what stands there at that moment, not when the creation failed.
 */
#include "OrvaneCore/Application/DataFolderError.hpp"

#include <sys/stat.h>

namespace orvane {

namespace {

std::string sentence(const std::filesystem::path& folder, std::error_code error) {
    const std::string parent = folder.parent_path().string();
    struct stat status {};
    // lstat keeps a link from being followed, so a link is named as one even when it leads to a
    // folder. If nothing is there, or a folder is, the error's own message is used below.
    if (::lstat(folder.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) {
        const char* kind = S_ISREG(status.st_mode)   ? "a file"
                           : S_ISLNK(status.st_mode) ? "a symbolic link"
                                                     : "not a folder";
        return "Kestrin keeps a folder named " + folder.filename().string() + " in " + parent +
               ", but " + folder.string() + " is " + kind +
               ". Move it out of the way (or rename it), then try again.";
    }
    return "Kestrin could not create its folder " + folder.string() + " (" + error.message() +
           "). Make sure " + parent + " is a folder you own and can write to, then try again.";
}

} // namespace

DataFolderError::DataFolderError(const std::filesystem::path& folder, std::error_code error)
    : Error(sentence(folder, error)), folder_(folder) {}

} // namespace orvane
