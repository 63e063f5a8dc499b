#include "OrvaneStorage/NativeCleanup/DeveloperTools.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
#include "Platform/PlaceMap.hpp"
#include "Platform/SystemFiles.hpp"

#include <algorithm>
#include <sys/stat.h>

namespace orvane {
namespace {

// The link file names one folder path.
constexpr std::size_t selectLinkCap = 4096;

using platform::SystemFiles::exists;

} // namespace

DeveloperTools DeveloperTools::standard() {
    DeveloperTools tools;
    tools.installedMarkers = platform::PlaceMap::forRunningUser().folders(
        {"/Library/Developer/CommandLineTools/usr/bin",
         "/Applications/Xcode.app/Contents/Developer/usr/bin"});
    tools.selectLink = "/var/db/xcode_select_link";
    return tools;
}

bool DeveloperTools::installed() const {
    if (std::any_of(installedMarkers.begin(), installedMarkers.end(), exists)) {
        return true;
    }
    if (!selectLink) {
        return false;
    }
    const std::optional<std::string> named =
        platform::SystemFiles::read(*selectLink, platform::SystemFiles::placedFile(selectLinkCap));
    // Taken exactly as read, without trimming.
    return named && !named->empty() && exists(*named);
}

bool DeveloperTools::isShim(const std::string& path) const {
    if (!shimFolder) {
        return false;
    }
    const std::optional<std::string> folder = PathUtil::parent(path);
    return folder && *folder == *shimFolder &&
           std::find(shimNames.begin(), shimNames.end(), PathUtil::lastComponent(path)) !=
               shimNames.end();
}

} // namespace orvane
