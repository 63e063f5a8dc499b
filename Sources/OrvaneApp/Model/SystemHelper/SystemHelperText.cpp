/*
 * Joins counts, paths, byte figures and failure reasons into finished English text. Callers pass
 * in what they know and get a string back; no function here depends on an earlier call. Two
 * file-local helpers hold the rules that several sentences share: when a count takes a plural
 * ending, and that a size is not shown below zero.
 */
#include "OrvaneApp/Model/SystemHelper/SystemHelperText.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneCore/Text/Format.hpp"
#include "OrvaneCore/Text/Joined.hpp"
#include "OrvaneCore/Time/LocalTimeText.hpp"

#include <algorithm>

namespace orvane::SystemHelperText {

namespace {

// Zero takes the plural as well: "0 system items", "1 system item", "2 system items".
std::string plural(std::size_t count) {
    return count == 1 ? "" : "s";
}

// A negative total is shown as zero bytes. The explicit template argument is needed because the
// literal 0 is an int and std::max wants both operands of one type.
std::string nonNegativeBytes(std::int64_t bytes) {
    return Format::bytes(std::max<std::int64_t>(bytes, 0));
}

} // namespace

// Whole seconds are the finest unit, so two calls within the same second give the same text;
// 09:30:05 ends in "-093005".
std::string stamp(Date now) {
    return localTimeText(now, "%Y%m%d-%H%M%S");
}

std::string scanDetail(std::size_t items, bool asAdministrator) {
    return std::to_string(items) + " items, administrator: " + (asAdministrator ? "true" : "false");
}

std::string moveTarget(const std::vector<std::string>& paths) {
    return joined(paths, ", ", 5);
}

std::string moveStarted(std::size_t paths) {
    return Format::counted(paths, "item", "items") + " via the administrator helper";
}

std::string moved(std::size_t movedCount, const std::string& quarantineRoot) {
    return std::to_string(movedCount) + " system item" + plural(movedCount) +
           " moved to the system quarantine (" + quarantineRoot + ").";
}

// Takes both figures so that a partial move shows as one, e.g. "3 of 5 moved by the administrator
// helper".
std::string moveClosed(std::size_t movedCount, std::size_t paths) {
    return std::to_string(movedCount) + " of " + std::to_string(paths) +
           " moved by the administrator helper";
}

std::string refusedLine(const std::string& path, const std::string& reason) {
    return "Refused " + path + ": " + reason;
}

std::string snapshotDeleted(const std::string& name) {
    return "Deleted local snapshot " + name + ".";
}

std::string snapshotFailed(const std::string& name, const std::string& message) {
    return "Snapshot " + name + ": " + message;
}

// No reason still means that the installation failed; the first sentence then simply ends with a
// full stop.
std::string notInstalled(const std::optional<std::string>& reason) {
    return std::string("The System Data helper was not installed") +
           (reason ? ": " + *reason : std::string(".")) +
           " You can install it under Settings \u203a System helper.";
}

// Here no reason means success, the opposite of notInstalled, where the installation has failed
// either way.
std::string removal(const std::optional<std::string>& reason) {
    return reason ? "The helper could not be removed: " + *reason
                  : "The System Data helper was removed. Install it again under Settings \u203a "
                    "System helper.";
}

// Progress texts show just the last path component; the result sentences, such as restored, give
// the whole path.
std::string puttingBack(const std::string& original) {
    return "Putting \u201c" + PathUtil::lastComponent(original) + "\u201d back";
}

std::string deletingPermanently(const std::string& original) {
    return "Deleting \u201c" + PathUtil::lastComponent(original) + "\u201d permanently";
}

std::string restored(const std::string& original) {
    return "Restored " + original + ".";
}

std::string purged(const std::string& original, std::int64_t bytes) {
    return "Deleted " + original + " for good (about " + nonNegativeBytes(bytes) + ").";
}

std::string emptied(std::int64_t bytes) {
    return "The system quarantine was emptied (about " + nonNegativeBytes(bytes) + ").";
}

std::string restoreFailed(const std::string& original, const std::string& message) {
    return "Could not restore " + original + ": " + message;
}

std::string purgeFailed(const std::string& original, const std::string& message) {
    return "Could not delete " + original + ": " + message;
}

// An empty list gives the count alone, so that no colon is left with nothing after it.
std::string emptyStarted(const std::vector<std::string>& originals) {
    const std::string count = Format::counted(originals.size(), "item", "items");
    return originals.empty() ? count : count + ": " + joined(originals, ", ");
}

} // namespace orvane::SystemHelperText
