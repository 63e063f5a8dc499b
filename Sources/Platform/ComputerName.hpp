#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvane::platform {

// The name the user gave this computer, as people see it: the pretty host name of
// systemd's machine information when set, otherwise the host name. Nothing when neither is
// set or the host name is the generic "localhost", which identifies no one.
std::optional<std::string>
computerName(const std::filesystem::path& machineInfo = "/etc/machine-info");

// The PRETTY_HOSTNAME assignment of a machine-information text (shell-style quoting, later
// assignments win), or nothing when there is none or it is empty.
std::optional<std::string> prettyHostname(std::string_view machineInfoText);

} // namespace orvane::platform
