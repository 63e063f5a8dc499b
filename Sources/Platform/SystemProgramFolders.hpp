#pragma once

#include <array>
#include <string_view>

namespace orvane::platform {

// The folders that hold only the system's own programs: its services, session helpers and
// display server. The folders of programs (/usr/bin, /bin, /usr/sbin) are left out: here they
// hold every packaged program a user runs (compilers, interpreters, encoders).
inline constexpr std::array<std::string_view, 7> systemProgramFolders{
    "/usr/libexec/",      "/usr/lib/systemd/",  "/lib/systemd/",     "/usr/lib/xorg/",
    "/usr/lib/polkit-1/", "/usr/lib/dbus-1.0/", "/usr/lib/openssh/",
};

} // namespace orvane::platform
