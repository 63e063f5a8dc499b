#include "OrvaneStorage/Guard/VirtualMachineDefinitions.hpp"

#include "OrvaneCore/Paths/PathUtil.hpp"

#include <array>
#include <dirent.h>
#include <memory>

namespace orvane::VirtualMachineDefinitions {

namespace {

struct DirectoryCloser {
    void operator()(DIR* stream) const { ::closedir(stream); }
};

bool holdsAnything(const std::string& folder) {
    const std::unique_ptr<DIR, DirectoryCloser> stream(::opendir(folder.c_str()));
    if (!stream) {
        return false;
    }
    while (const dirent* entry = ::readdir(stream.get())) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") {
            return true;
        }
    }
    return false;
}

struct Definitions {
    std::string_view folder;
    std::array<std::string_view, 2> disks;
};

// The session libvirt's definitions, which GNOME Boxes shares, and those of Boxes' flatpak.
constexpr std::array<Definitions, 2> places{{
    {".config/libvirt", {".local/share/gnome-boxes/images", ".local/share/libvirt/images"}},
    {".var/app/org.gnome.Boxes/config/libvirt",
     {".var/app/org.gnome.Boxes/data/gnome-boxes/images",
      ".var/app/org.gnome.Boxes/data/libvirt/images"}},
}};

} // namespace

std::optional<std::string> disksStillThere(std::string_view path, std::string_view home) {
    const std::string base = std::string(home) + "/";
    for (const Definitions& definitions : places) {
        if (!PathUtil::isSameOrInside(path, base + std::string(definitions.folder))) {
            continue;
        }
        for (std::string_view disks : definitions.disks) {
            const std::string folder = base + std::string(disks);
            if (holdsAnything(folder)) {
                return folder;
            }
        }
    }
    return std::nullopt;
}

std::string keptReason(const std::string& disks) {
    return "It defines virtual machines whose disks are still in " + disks +
           ": remove the machines with their disks, never their definitions alone.";
}

} // namespace orvane::VirtualMachineDefinitions
