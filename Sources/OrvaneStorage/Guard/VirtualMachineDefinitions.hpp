#pragma once

#include <optional>
#include <string>
#include <string_view>

// libvirt's definitions of the user's virtual machines (~/.config/libvirt, also as GNOME
// Boxes' flatpak keeps them) describe disks kept elsewhere: without the definitions, the
// disks no longer start as machines. So the definitions never go alone while a disk of
// theirs is still there. Reads the definitions (the disk files they name) and, where they
// name none, the usual disks' folders.
namespace orvane::VirtualMachineDefinitions {

// The folder of the first disk still there that the definitions at or below `path` name
// (or, where they name none, the first usual disks' folder that still holds one), for the
// home folder `home`; none when `path` holds no definitions or their disks are gone.
std::optional<std::string> disksStillThere(std::string_view path, std::string_view home);

// The refusal's sentence for definitions whose disks are in `disks` (home-abbreviated).
std::string keptReason(const std::string& disks);

} // namespace orvane::VirtualMachineDefinitions
