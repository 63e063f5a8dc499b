#pragma once

#include "OrvaneStorage/Archive/ArchiveWork.hpp"

#include <cstddef>
#include <filesystem>
#include <string>

namespace orvane::ZrkArchive {

// The folders where archive runs of this user made working items, written down in the data
// folder ("archive-work", one folder a line, each after a line "@<device> <inode>" of the
// folder when it was noted), so that the start-up recovery finds what a killed run left
// anywhere on the disk, not only where the next run happens to work. The file is locked while
// it is read or changed, since the application and the tool share it.
class ArchiveWorkRegister {
public:
    explicit ArchiveWorkRegister(const std::filesystem::path& dataFolder);

    // Writes down `folder` before a run makes a working item there. Never throws: without the
    // note, the next run in that folder still removes what this one might leave.
    void note(const std::string& folder) const noexcept;
    // Notes `folder`, then clears what runs that ended without finishing left there
    // (removeAbandonedWork): the folder a run is about to work in, which its listing shows
    // even when no note led there (a stick mounted again at another place). Answers what it
    // did there, for the user to be told. Never throws.
    AbandonedWork prepare(const std::string& folder) const noexcept;

    // Removes the abandoned working items of every noted folder (removeAbandonedWork) and
    // forgets the folders that then hold none; answers what it did there. A folder that cannot
    // be opened, or is another than the one noted and holds no work (the mount point of a
    // stick that was pulled), keeps its note until its volume is back. Never throws.
    AbandonedWork sweep() const noexcept;

private:
    std::filesystem::path file_;
};

} // namespace orvane::ZrkArchive
