#pragma once
// What happens to paths handed to the application from outside: archive files open in their
// archive window, everything else is archived in one job.

#include "OrvaneCore/Error.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The one failure of a hand-off; its message is the sentence the user sees.
class ArchiveHandOffError : public Error {
public:
    using Error::Error;
};

struct ArchiveHandOff {
    // Paths whose whole text ends in ".zrk" in any letter case, in the given order.
    std::vector<std::string> archivesToOpen;
    // The other paths, in the given order; archived together when not empty.
    std::vector<std::string> pathsToArchive;

    friend bool operator==(const ArchiveHandOff&, const ArchiveHandOff&) = default;
};

// Splits the paths of an "archive with Kestrin" request (the file manager's "Open with" or
// `kestrin-app --archive`). Throws ArchiveHandOffError ("No files were passed to Kestrin.")
// for an empty list.
ArchiveHandOff archiveHandOff(const std::vector<std::string>& paths);

// Whether a file handed to the application to open is an archive: its extension, compared
// without letter case, so a file named only ".zrk" is not one here.
bool opensAsArchive(std::string_view path);

namespace ArchiveHandOffText {
inline constexpr const char* noFiles = "No files were passed to Kestrin.";
} // namespace ArchiveHandOffText

} // namespace orvane
