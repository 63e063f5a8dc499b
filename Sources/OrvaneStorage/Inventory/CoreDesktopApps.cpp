#include "OrvaneStorage/Inventory/CoreDesktopApps.hpp"

#include "OrvaneCore/Text/LetterCase.hpp"

#include <algorithm>

namespace orvane::CoreDesktopApps {

const std::vector<std::string>& ids() {
    static const std::vector<std::string> core = {
        // GNOME: Files, Settings (also under their older ids) and the shell's extension manager.
        "org.gnome.nautilus", "nautilus", "org.gnome.settings", "gnome-control-center",
        "org.gnome.shell.extensions",
        // KDE Plasma: Dolphin, System Settings and the shell.
        "org.kde.dolphin", "systemsettings", "org.kde.systemsettings", "org.kde.plasmashell",
        // Xfce: Thunar, the settings manager and the panel.
        "thunar", "xfce-settings-manager", "xfce4-settings-manager", "panel-preferences",
        // Cinnamon: Nemo and its settings.
        "nemo", "cinnamon-settings",
        // MATE: Caja and its control centre.
        "caja", "caja-browser", "matecc",
        // LXQt: PCManFM-Qt and its configuration centre.
        "pcmanfm-qt", "lxqt-config"};
    return core;
}

bool isCore(const InstalledApp& app) {
    if (!app.installation || app.installation->kind != AppInstallKind::package) {
        return false;
    }
    const std::string id = lowercased(app.bundleID);
    const auto& core = ids();
    return std::find(core.begin(), core.end(), id) != core.end();
}

} // namespace orvane::CoreDesktopApps
