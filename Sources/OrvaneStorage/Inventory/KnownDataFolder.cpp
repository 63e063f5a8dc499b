#include "OrvaneStorage/Inventory/KnownDataFolder.hpp"

#include "OrvaneCore/Text/LetterCase.hpp"

#include <algorithm>

namespace orvane {

namespace {

bool isSandboxed(const InstalledApp& app) {
    if (app.installation) {
        return app.installation->kind == AppInstallKind::flatpak ||
               app.installation->kind == AppInstallKind::snap;
    }
    // The entry's sandbox id is recorded as a component at the entry's own path.
    return std::any_of(
        app.components.begin(), app.components.end(),
        [&](const BundleComponent& component) { return component.path == app.path; });
}

} // namespace

KnownDataFolder::Match KnownDataFolder::match(const InstalledApp& app) const {
    const bool sandboxFolder = relative.starts_with(".var/app/") || relative.starts_with("snap/");
    if (!sandboxFolder && isSandboxed(app)) {
        return Match::none;
    }
    const auto named = [this](const std::string& text) {
        return std::find(names.begin(), names.end(), lowercased(text)) != names.end();
    };
    if (named(app.bundleID) || std::any_of(app.components.begin(), app.components.end(),
                                           [&](const BundleComponent& component) {
                                               return component.bundleID &&
                                                      named(*component.bundleID);
                                           })) {
        return Match::byIdentifier;
    }
    const bool byProgram = std::any_of(app.components.begin(), app.components.end(),
                                       [&](const BundleComponent& component) {
                                           return !component.bundleID && named(component.name);
                                       });
    return byProgram ? Match::byProgram : Match::none;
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
        // Applications whose folders bear neither their entry's id nor their program's name
        // (Visual Studio Code's extensions beside its settings in ~/.config/Code).
        {".vscode", {"code", "code-insiders", "com.visualstudio.code"}},
        {".config/obs-studio", {"obs", "com.obsproject.studio"}},
        {".local/share/Anki2", {"anki", "net.ankiweb.anki"}},
        {".local/share/DaVinciResolve",
         {"resolve", "com.blackmagicdesign.resolve", "davinci-resolve"}},
        {".emacs.d", {"emacs", "emacsclient", "emacs-gtk", "emacs-lucid", "emacs-nox"}},
        {".config/emacs", {"emacs", "emacsclient", "emacs-gtk", "emacs-lucid", "emacs-nox"}},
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
