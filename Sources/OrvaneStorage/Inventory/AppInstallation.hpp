#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Text/EnumText.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// What installs an application on Linux, where its desktop entry is only the launcher.
enum class AppInstallKind {
    // A package of the system's package manager, which alone removes it.
    package,
    // A flatpak, removed by flatpak itself.
    flatpak,
    // A snap, removed by snapd.
    snap,
    // An AppImage or a program folder of the user's own: a file or folder that can be moved.
    program,
};

inline constexpr EnumText::Table<AppInstallKind, 4> appInstallKindTexts{{
    {AppInstallKind::package, "package"},
    {AppInstallKind::flatpak, "flatpak"},
    {AppInstallKind::snap, "snap"},
    {AppInstallKind::program, "program"},
}};

inline JSONValue toJSON(AppInstallKind kind) {
    return JSONValue(EnumText::text(appInstallKindTexts, kind));
}

inline AppInstallKind fromJSON(const JSONValue& value, std::type_identity<AppInstallKind>) {
    return EnumText::decode(appInstallKindTexts, value, "installation kind");
}

struct AppInstallation {
    AppInstallKind kind = AppInstallKind::program;
    // The package, the flatpak id or the snap name; the file or folder name of a program.
    std::string name;
    // What the application is on disk: the flatpak's deployed folder, the snap's current
    // revision, the AppImage or the program's folder; empty for a package, whose files are
    // those its list names.
    std::string location;
    // A flatpak of the user's own installation rather than the system's.
    bool userInstallation = false;

    friend bool operator==(const AppInstallation&, const AppInstallation&) = default;
};

// The command that removes what `installation` installed, as its own tool takes it: "sudo apt
// remove <package>", "flatpak uninstall [--user] <id>", "snap remove <name>"; nothing for a
// program of the user's own, which is moved instead.
std::optional<std::vector<std::string>> removalCommand(const AppInstallation& installation);
// The command's words joined for a person to copy into a terminal.
std::string commandLine(const std::vector<std::string>& words);

JSONValue toJSON(const AppInstallation& installation);
AppInstallation fromJSON(const JSONValue& value, std::type_identity<AppInstallation>);

} // namespace orvane
