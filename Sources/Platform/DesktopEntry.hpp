#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvane::platform {

// The fields of a freedesktop desktop entry ("[Desktop Entry]" group) that tell which
// application it installs. Read through GLib's key-file reader, so groups, locale suffixes
// and escapes follow the format.
struct DesktopEntry {
    std::string type;                   // "Application", "Link", …
    std::string name;                   // Name, unlocalised
    std::optional<std::string> exec;    // Exec, unexpanded
    std::optional<std::string> tryExec; // TryExec
    std::optional<std::string> icon;    // Icon: a theme icon name or an image file's path
    bool noDisplay = false;
    bool hidden = false;
    std::optional<std::string> flatpakID; // X-Flatpak
    std::optional<std::string> snapName;  // X-SnapInstanceName
    std::optional<std::string> version;   // X-AppVersion / X-Flatpak-Version where present
    // X-GNOME-Autostart-enabled where the entry has it: false switches an autostart entry off.
    std::optional<bool> autostartEnabled;
    // Categories, in the entry's order.
    std::vector<std::string> categories;

    friend bool operator==(const DesktopEntry&, const DesktopEntry&) = default;
};

// Reads the desktop entry at `path` (bounded, no-follow read); nothing when the file cannot
// be read, does not parse or has no "[Desktop Entry]" group with a Name.
std::optional<DesktopEntry> readDesktopEntry(const std::string& path);
// The same for the bytes of an entry already read.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view bytes);

// The file the desktop entry at `path` is read from: the path itself when it is a regular
// file; when it is a symbolic link (flatpak exports every entry as one), the file it resolves
// to, only when that is a regular file inside one of `linkRoots`; nothing otherwise.
std::optional<std::string> desktopEntryFile(const std::string& path,
                                            const std::vector<std::string>& linkRoots);

// The program of an Exec line: its first word, unquoted as the desktop-entry format quotes
// it, or for a line run through `env` the first word after env's options and variable
// assignments; nothing for an empty line.
std::optional<std::string> execProgram(const std::string& exec);
// Every word of an Exec line, unquoted, without the field codes the launcher fills in;
// empty for an empty or malformed line.
std::vector<std::string> execArguments(const std::string& exec);

// One section's values of `key` in a systemd unit file (bounded, no-follow read), read as
// UnitFile reads them.
std::optional<std::vector<std::string>>
readUnitFileValues(const std::string& path, const std::string& section, const std::string& key);

} // namespace orvane::platform
