#include "OrvaneApp/Views/Shell/ArchiveHandOffRules.hpp"

#include "OrvaneStorage/Archive/ZrkArchive.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace orvane {

namespace {

std::string lowerCased(std::string_view text) {
    std::string lowered(text);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(),
                   [](unsigned char letter) { return static_cast<char>(std::tolower(letter)); });
    return lowered;
}

} // namespace

ArchiveHandOff archiveHandOff(const std::vector<std::string>& paths) {
    if (paths.empty()) {
        throw ArchiveHandOffError(ArchiveHandOffText::noFiles);
    }
    const std::string suffix = "." + std::string(ZrkArchive::fileExtension);
    ArchiveHandOff handOff;
    for (const auto& path : paths) {
        if (lowerCased(path).ends_with(suffix)) {
            handOff.archivesToOpen.push_back(path);
        }
    }
    for (const auto& path : paths) {
        if (std::find(handOff.archivesToOpen.begin(), handOff.archivesToOpen.end(), path) ==
            handOff.archivesToOpen.end()) {
            handOff.pathsToArchive.push_back(path);
        }
    }
    return handOff;
}

bool opensAsArchive(std::string_view path) {
    const std::string extension = std::filesystem::path(path).extension().string();
    return !extension.empty() &&
           lowerCased(extension.substr(1)) == lowerCased(ZrkArchive::fileExtension);
}

} // namespace orvane
