/*
 * Decides which outside paths are archives, by two separate tests: archiveHandOff looks at the end
 * of the whole text, opensAsArchive at the file name's extension.
 */
#include "OrvaneApp/Views/Shell/ArchiveHandOffRules.hpp"

#include "OrvaneStorage/Archive/ZrkArchive.hpp"
#include "Platform/AsciiCase.hpp"

#include <algorithm>
#include <filesystem>

namespace orvane {

ArchiveHandOff archiveHandOff(const std::vector<std::string>& paths) {
    if (paths.empty()) {
        throw ArchiveHandOffError(ArchiveHandOffText::noFiles);
    }
    const std::string suffix = "." + std::string(ZrkArchive::fileExtension);
    ArchiveHandOff handOff;
    for (const auto& path : paths) {
        if (platform::asciiLowercased(path).ends_with(suffix)) {
            handOff.archivesToOpen.push_back(path);
        }
    }
    // Membership goes by equal text, so a path given twice lands both times in the same list.
    for (const auto& path : paths) {
        if (std::find(handOff.archivesToOpen.begin(), handOff.archivesToOpen.end(), path) ==
            handOff.archivesToOpen.end()) {
            handOff.pathsToArchive.push_back(path);
        }
    }
    return handOff;
}

// The standard library gives a name such as ".zrk" no extension; the empty check also keeps
// substr(1) from throwing.
bool opensAsArchive(std::string_view path) {
    const std::string extension = std::filesystem::path(path).extension().string();
    return !extension.empty() && platform::asciiLowercased(extension.substr(1)) ==
                                     platform::asciiLowercased(ZrkArchive::fileExtension);
}

} // namespace orvane
