#pragma once

#include <optional>
#include <string>
#include <string_view>

// libvirt's definitions of the user's virtual machines (~/.config/libvirt, also as GNOME
// Boxes' flatpak keeps them) describe disks kept elsewhere: without the definitions, the
// disks no longer start as machines. So the definitions never go alone while a disk of
// theirs is still there. Reads only the disks' folders.
namespace orvane::VirtualMachineDefinitions {

// The disks' folder, while it still holds a disk, of the definitions that `path` is or lies
// in, for the home folder `home`; none when `path` holds no definitions or their disks are
// gone.
std::optional<std::string> disksStillThere(std::string_view path, std::string_view home);

// The refusal's sentence for definitions whose disks are in `disks` (home-abbreviated).
std::string keptReason(const std::string& disks);

} // namespace orvane::VirtualMachineDefinitions
