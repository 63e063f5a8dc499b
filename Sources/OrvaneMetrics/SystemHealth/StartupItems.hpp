#pragma once

#include "OrvaneMetrics/Health/StartupItem.hpp"
#include "OrvaneMetrics/Health/StartupScope.hpp"
#include "OrvaneMetrics/SystemHealth/CodeSignature.hpp"
#include "OrvaneMetrics/SystemHealth/PowerHistory.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

// The start-up jobs of this machine: systemd units (".service" and ".timer") and XDG
// autostart desktop entries, in the folders that stand for each launch domain, with the
// service manager's enabled or disabled state. Never throws; unreadable folders and files
// are skipped.
//
// Domains and their folders (under a root folder):
//   userAgent     home/.config/systemd/user, home/.config/autostart
//   globalAgent   /etc/systemd/user, /etc/xdg/autostart
//   globalDaemon  /etc/systemd/system
//   systemAgent   /usr/lib/systemd/user
//   systemDaemon  /usr/lib/systemd/system
class StartupItems {
public:
    StartupItems() = delete;

    static std::vector<std::filesystem::path> folders(StartupScope domain, const std::string& home,
                                                      const std::filesystem::path& root = "/");

    // Domains in the order given, within a domain by folder and file name. A desktop entry
    // (a regular file) in the user's autostart folder replaces the system's entry of the same
    // file name, as the session reads them, so only the user's is listed. `run` answers
    // the "systemctl list-unit-files" calls; a checked program that exists gets the answer
    // of `signatures` (all the checked programs, below `root`, in one call), without one that
    // of CodeSignature::inspect for its bundle or itself.
    using SignatureCheck = std::function<std::vector<CodeSignature::Result>(
        const std::filesystem::path& root, const std::vector<std::string>& programs)>;
    static std::vector<StartupItem>
    inventory(const std::vector<StartupScope>& domains, const std::string& home,
              bool checkSignatures, std::uint32_t uid, const std::filesystem::path& root = "/",
              const PowerHistory::ToolRunner& run = PowerHistory::defaultToolRunner(),
              const SignatureCheck& signatures = {});

    // One unit file or desktop entry. Absent for another kind of file and for a desktop entry
    // the session could not load; a unit's odd lines are skipped as the service manager
    // skips them.
    static std::optional<StartupItem> parse(std::string_view text, const std::string& path,
                                            StartupScope domain);
    // "unit state preset" lines of "systemctl list-unit-files": true for disabled or
    // masked units, false for enabled ones; other states are left out.
    static std::map<std::string, bool> parseDisabled(std::string_view output);
};

} // namespace orvane
