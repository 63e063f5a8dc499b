#pragma once
// What a start of the application asks for, as handed from a second start to the running
// instance: nothing (bring the window forward), files to open (the archives among them), or
// paths to archive ("Archive with Kestrin"). Paths are bytes, made absolute by the sender,
// since the running instance has another working folder.

#include <QByteArray>
#include <QList>
#include <cstddef>
#include <string>
#include <vector>

namespace orvane {

struct LaunchRequest {
    enum class Kind { show, open, archive };
    Kind kind = Kind::show;
    std::vector<std::string> paths;

    friend bool operator==(const LaunchRequest&, const LaunchRequest&) = default;
};

// Reads the program's arguments (without the program name), as the bytes `argv` holds, so that
// a name in no character set names that item and no other: no arguments ask to show, plain
// paths to open, "--archive" and paths to archive. Relative paths are taken from
// `workingFolder`, and "." and ".." are resolved. Throws ArchiveHandOffError ("No files were
// passed to Kestrin.") for "--archive" alone, and std::invalid_argument for an unknown option.
LaunchRequest parseLaunchRequest(const std::vector<std::string>& arguments,
                                 const std::string& workingFolder);

// The request as the running instance receives it over its socket, and back. Anything that is
// not a well-formed request reads as "show".
QList<QByteArray> encodeLaunchRequest(const LaunchRequest& request);
LaunchRequest decodeLaunchRequest(const QList<QByteArray>& encoded);

// One request opens at most this many archive windows: a selection of thousands would
// otherwise bury the desktop in windows and hold the quit for minutes.
inline constexpr std::size_t maximumArchivesOpenedAtOnce = 8;

// The archives to open and paths to archive of `request` (opened files keep only archives),
// the archives to open cut to the first `maximumArchivesOpenedAtOnce`.
struct LaunchHandOff {
    std::vector<std::string> archivesToOpen;
    std::vector<std::string> pathsToArchive;
    // Archives of the request beyond the cut.
    std::size_t archivesLeftUnopened = 0;

    friend bool operator==(const LaunchHandOff&, const LaunchHandOff&) = default;
};
LaunchHandOff launchHandOff(const LaunchRequest& request);

// "Opened 8 archives; 1992 more were not opened. Open them a few at a time."
std::string archivesLeftUnopenedText(std::size_t opened, std::size_t left);

// What is said of one archive a request asked to open: "opened the archive <path>" when
// it opened, "There is no archive at <path>." when nothing is there to open.
std::string archiveOpenedLine(const std::string& path);
std::string archiveMissingText(const std::string& path);

} // namespace orvane
