/*
 * Words the messages for a folder that could not be opened on the way to or from the quarantine.
 * `wayBackProblem` is told which folder failed, whereas `wayProblem` and `batchFolderProblem` know
 * only that a whole path failed, so `firstStop` walks the path again to find the culprit.
 * `whatStops` supplies the middle of the sentence in each case where a stopping folder is known.
 * The disk may change between the failure and the walk, so the original failure serves as the
 * fallback.
 */
#include "OrvaneStorage/Quarantine/WayProblem.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "Platform/ErrorMessage.hpp"

#include <cerrno>
#include <optional>

namespace orvane {

namespace {

// What the entry `name` of the open folder `parentFD` is, that a no-follow open of it failed
// with `errorNumber`: the middle of a sentence about it.
std::string whatStops(const SafeFS& fs, int parentFD, std::string_view name, int errorNumber) {
    // Without an open parent there is nothing to look the name up in, so the answer then rests on
    // `errorNumber` alone.
    const auto examined = parentFD >= 0 ? fs.identity(parentFD, name) : std::nullopt;
    if (examined && examined->isSymlink) {
        return "is a symbolic link: Kestrin never follows one there";
    }
    if (examined && !examined->identity.isDirectory) {
        return "is a file, not a folder";
    }
    if (!examined && errorNumber == ENOENT) {
        return "no longer exists";
    }
    return "could not be opened (" + platform::errorMessage(errorNumber) + ")";
}

// `folder` is the path from the root down to and including the component that would not open;
// `what` completes a sentence about it.
struct Stop {
    std::string folder;
    std::string what;
};

// The folder on the way to `way` that a no-follow open stops at now, and what it is; none when
// the whole way opens (what stopped it before is gone again).
std::optional<Stop> firstStop(const SafeFS& fs, std::string_view way) {
    const std::optional<std::string> normal = PathUtil::normalize(way);
    if (!normal) {
        return std::nullopt;
    }
    // If even the root cannot be opened, no stop is reported and the callers fall back to the
    // failure they were given.
    platform::FileDescriptor current;
    try {
        current = fs.openDirectory("/");
    } catch (const SafeFS::Failure&) {
        return std::nullopt;
    }
    // For "/home/u", `start` 1 and `end` 5 give "home", then `start` 6 and `end` 7 give "u". For
    // "/" the loop does not run, as the length is 1.
    for (std::size_t start = 1; start < normal->size();) {
        std::size_t end = normal->find('/', start);
        if (end == std::string::npos) {
            end = normal->size();
        }
        const std::string component = normal->substr(start, end - start);
        platform::FileDescriptor next = fs.openSubfolder(current.get(), component.c_str());
        if (!next) {
            // Saved at once, because building the strings and examining the entry can overwrite
            // `errno`.
            const int error = errno;
            return Stop{normal->substr(0, end), whatStops(fs, current.get(), component, error)};
        }
        // The assignment replaces the parent's descriptor with the child's, so the next component
        // is opened inside the folder just reached, without resolving the path from the root
        // again.
        current = std::move(next);
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace

std::string wayBackProblem(const SafeFS& fs, int parentFD, std::string_view name,
                           std::string_view folder, std::string_view place, int errorNumber,
                           std::string_view home) {
    return "The way back to “" + PathUtil::abbreviate(place, home) + "” passes “" +
           PathUtil::abbreviate(folder, home) + "”, which " +
           whatStops(fs, parentFD, name, errorNumber) + ", so the item stays in the quarantine.";
}

std::string wayProblem(const SafeFS& fs, ItemWay direction, std::string_view way,
                       std::string_view place, const SafeFS::Failure& failure,
                       std::string_view home) {
    // When the walk now succeeds, the whole way is named with the error from the first attempt, so
    // the user still gets a reason.
    const Stop stop = firstStop(fs, way).value_or(
        Stop{std::string(way), "could not be opened (" +
                                   platform::errorMessage(failure.code()) + ")"});
    const bool back = direction == ItemWay::back;
    return std::string(back ? "The way back to “" : "The way to “") +
           PathUtil::abbreviate(place, home) + "” passes “" +
           PathUtil::abbreviate(stop.folder, home) + "”, which " + stop.what +
           (back ? ", so the item stays in the quarantine." : ", so the item was left where it is.");
}

std::string batchFolderProblem(const SafeFS& fs, std::string_view batch,
                               const SafeFS::Failure& failure, std::string_view home,
                               std::string_view done) {
    const Stop stop = firstStop(fs, batch).value_or(
        Stop{std::string(batch),
             "could not be opened (" + platform::errorMessage(failure.code()) + ")"});
    const std::string named = "The quarantine's folder “" + PathUtil::abbreviate(batch, home) +
                              "” that holds the item";
    const std::string notDone = ", so the item was not " + std::string(done) + ".";
    // A stop at the batch folder itself is told directly. For a batch "/q/b1" that stops at "/q",
    // the sentence names both: the batch could not be reached, and "/q" is the reason. The
    // fallback above names the batch, so it takes the direct form.
    if (stop.folder == batch) {
        return named + " " + stop.what + notDone;
    }
    return named + " could not be reached: “" + PathUtil::abbreviate(stop.folder, home) +
           "” on the way " + stop.what + notDone;
}

} // namespace orvane
