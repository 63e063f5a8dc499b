#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// What one launch-job file says about the job it starts: a launchd property list, or here a
// systemd unit or an autostart desktop entry. The ownership graph and the cleanup candidates
// read job files through this one reader. Files are read bounded and without following a
// final symbolic link.
struct LaunchJobFile {
    enum class Format { propertyList, systemdUnit, autostartEntry };

    // "Label", else the file name without its extension.
    std::string label;
    // "Program", else the first of "ProgramArguments"; a unit's first non-empty ExecStart
    // program without its prefixes; an entry's Exec program. Absent when none is named.
    std::optional<std::string> program;
    // "AssociatedBundleIdentifiers" of a property list (a list or a single text).
    std::vector<std::string> associatedIdentifiers;

    // The format of the job files in one of the job folders here: units in a systemd folder,
    // autostart entries otherwise.
    static Format formatOfPlace(std::string_view folder);
    // The file-name ending of a job file of `format`.
    static std::string_view suffix(Format format);

    // Nothing when the file cannot be read, or is no dictionary, no unit or no desktop entry.
    static std::optional<LaunchJobFile> read(const std::string& path, Format format);

    friend bool operator==(const LaunchJobFile&, const LaunchJobFile&) = default;
};

} // namespace orvane
