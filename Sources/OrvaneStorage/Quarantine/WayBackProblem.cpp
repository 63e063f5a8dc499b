/*
 * Builds the sentence that tells the user why an item cannot return to its place, by examining the
 * entry that failed to open. What the entry is now takes precedence over the error number, which
 * is used only when the entry explains nothing.
 */
#include "OrvaneStorage/Quarantine/WayBackProblem.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "Platform/ErrorMessage.hpp"

#include <cerrno>

namespace orvane {

std::string wayBackProblem(const SafeFS& fs, int parentFD, std::string_view name,
                           std::string_view folder, std::string_view place, int errorNumber,
                           std::string_view home) {
    const std::string start = "The way back to “" + PathUtil::abbreviate(place, home) +
                              "” passes “" + PathUtil::abbreviate(folder, home) + "”, which ";
    constexpr std::string_view kept = ", so the item stays in the quarantine.";
    const auto examined = fs.identity(parentFD, name);
    if (examined && examined->isSymlink) {
        return start + "is a symbolic link: Kestrin never follows one there" + std::string(kept);
    }
    if (examined && !examined->identity.isDirectory) {
        return start + "is a file, not a folder" + std::string(kept);
    }
    // Both conditions are needed: if the entry has reappeared as a folder since the failed open,
    // "no longer exists" would be untrue, and the error's own text is given instead.
    if (!examined && errorNumber == ENOENT) {
        return start + "no longer exists" + std::string(kept);
    }
    return start + "could not be opened (" + platform::errorMessage(errorNumber) + ")" +
           std::string(kept);
}

} // namespace orvane
