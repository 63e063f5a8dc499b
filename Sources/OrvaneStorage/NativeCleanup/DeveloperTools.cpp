#include "OrvaneStorage/NativeCleanup/DeveloperTools.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"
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
    // The developer tools here are the compiler tool chain, installed as packages: the system
    // C compiler (gcc or clang, as the alternatives choose) is there once they are. Nothing
    // selects another developer folder, so there is no select link.
    tools.installedMarkers = {"/usr/bin/cc"};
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
