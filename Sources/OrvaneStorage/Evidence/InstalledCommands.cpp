/*
 * Gathers command names by mapping a fixed list of folders to this system's places and listing
 * each one.
 */
#include "OrvaneStorage/Evidence/InstalledCommands.hpp"

#include "OrvaneCore/Text/LetterCase.hpp"
#include "Platform/PlaceMap.hpp"

#include <filesystem>
#include <vector>

namespace orvane {

std::set<std::string> installedCommands(std::string_view home) {
    const std::string h(home);
    const std::vector<std::string> folders = platform::PlaceMap::forHome(home).folders({
        "/opt/homebrew/bin",
        "/usr/local/bin",
        "/usr/bin",
        "/bin",
        h + "/.local/bin",
        h + "/bin",
        h + "/.cargo/bin",
        h + "/go/bin",
    });
    std::set<std::string> names;
    for (const std::string& folder : folders) {
        std::error_code error;
        std::filesystem::directory_iterator entries(folder, error);
        // An error ends this folder only: names already read stay, and the next folder starts with
        // a fresh error code.
        for (; !error && entries != std::filesystem::directory_iterator();
             entries.increment(error)) {
            // Names differing only in case, such as "Foo" and "foo", become one entry.
            names.insert(lowercased(entries->path().filename().string()));
        }
    }
    return names;
}

} // namespace orvane
