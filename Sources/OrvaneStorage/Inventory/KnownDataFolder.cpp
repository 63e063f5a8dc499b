#include "OrvaneStorage/Inventory/KnownDataFolder.hpp"

#include "OrvaneStorage/Inventory/Internal/InventoryText.hpp"

#include <algorithm>

namespace orvane {

bool KnownDataFolder::belongsTo(const InstalledApp& app) const {
    const auto named = [this](const std::string& text) {
        return std::find(names.begin(), names.end(), InventoryText::lowercased(text)) !=
               names.end();
    };
    if (named(app.bundleID)) {
        return true;
    }
    return std::any_of(
        app.components.begin(), app.components.end(), [&](const BundleComponent& component) {
            return component.bundleID ? named(*component.bundleID) : named(component.name);
        });
}

const std::vector<KnownDataFolder>& KnownDataFolder::all() {
    static const std::vector<KnownDataFolder> folders = {
        // Firefox's profiles in every packaging; its cache there only for the packages that
        // write it (a flatpak Firefox caches inside its own ~/.var/app folder).
        {".mozilla", {"firefox", "firefox-esr", "org.mozilla.firefox"}},
        {".cache/mozilla", {"firefox", "firefox-esr"}},
        {".config/libreoffice",
         {"libreoffice", "soffice", "libreoffice-startcenter", "libreoffice-writer",
          "libreoffice-calc", "libreoffice-impress", "org.libreoffice.libreoffice"}},
        {".local/share/kate", {"kate", "org.kde.kate"}},
        {".zoom", {"zoom", "zoomlauncher", "us.zoom.zoom"}},
        // Electron applications of the distributions' and vendors' packages (their flatpaks
        // keep their data in their own folders).
        {".config/Signal", {"signal-desktop", "signal-desktop-beta"}},
        {".config/Element", {"element-desktop", "io.element.element"}},
        {".config/VSCodium", {"codium", "vscodium"}},
        {".vscode-oss", {"codium", "vscodium"}},
        {".config/obsidian", {"obsidian"}},
        {".config/discord", {"discord"}},
        {".config/Slack", {"slack", "slack-desktop"}},
    };
    return folders;
}

const KnownDataFolder* KnownDataFolder::at(std::string_view path, std::string_view home) {
    if (path.size() <= home.size() + 1 || !path.starts_with(home) || path[home.size()] != '/') {
        return nullptr;
    }
    const std::string_view relative = path.substr(home.size() + 1);
    const auto& folders = all();
    const auto found = std::find_if(folders.begin(), folders.end(), [&](const auto& folder) {
        return folder.relative == relative;
    });
    return found == folders.end() ? nullptr : &*found;
}

} // namespace orvane
