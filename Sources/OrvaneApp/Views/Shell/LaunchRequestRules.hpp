#pragma once
// What a start of the application asks for, as handed from a second start to the running
// instance: nothing (bring the window forward), files to open (the archives among them), or
// paths to archive ("Archive with Kestrin"). Paths are bytes, made absolute by the sender,
// since the running instance has another working folder.

#include <QByteArray>
#include <QList>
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

// The archives to open and paths to archive of `request` (opened files keep only archives).
struct LaunchHandOff {
    std::vector<std::string> archivesToOpen;
    std::vector<std::string> pathsToArchive;

    friend bool operator==(const LaunchHandOff&, const LaunchHandOff&) = default;
};
LaunchHandOff launchHandOff(const LaunchRequest& request);

} // namespace orvane
