#pragma once

#include "Support/LinuxDesktopHome.hpp"

#include <string>

namespace orvane::testing {

// What a desktop home holds where a folder's usual words would mislead: a cache folder with
// the environments of projects, the user's own creations inside applications' data folders,
// caches of their own inside kept folders, the trash, and applications whose data folders
// bear neither their entries' ids nor their programs' names. Each application comes with its
// desktop entry in the system's entry folder.
class HeldDataHome {
public:
    explicit HeldDataHome(LinuxDesktopHome& desktop) : desktop_(desktop) {}

    // Poetry's downloads beside a project's environment.
    HeldDataHome& poetry() {
        for (const char* data : {".cache/pypoetry/cache/repositories/PyPI/_http/a/b/c/blob",
                                 ".cache/pypoetry/artifacts/aa/bb/requests-2.31.0-py3-none-any.whl",
                                 ".cache/pypoetry/virtualenvs/proj-AbCdEf12-py3.11/lib/python3.11/"
                                 "site-packages/x.so"}) {
            desktop_.file(data);
        }
        LinuxDesktopHome::write(desktop_.at(".cache/pypoetry/virtualenvs/proj-AbCdEf12-py3.11/"
                                            "pyvenv.cfg"),
                                "home = /usr/bin\nversion = 3.11.2\n");
        return *this;
    }

    // NuGet's packages beside its settings, OBS Studio's browser-source cache beside its
    // scenes, Emacs's compiled Lisp beside the user's configuration.
    HeldDataHome& cachesBesideSettings() {
        application("usr/bin/obs", "com.obsproject.Studio", "OBS Studio", "");
        application("usr/bin/emacs", "emacs", "Emacs", " %F");
        for (const char* data :
             {".nuget/packages/newtonsoft.json/13.0.3/newtonsoft.json.13.0.3.nupkg",
              ".config/obs-studio/plugin_config/obs-browser/Cache/data_1",
              ".config/obs-studio/basic/scenes/Untitled.json",
              ".emacs.d/eln-cache/29.1-4ab12/subr--trampoline-abc.eln", ".emacs.d/init.el"}) {
            desktop_.file(data);
        }
        LinuxDesktopHome::write(desktop_.at(".nuget/NuGet/NuGet.Config"), "<configuration/>\n");
        return *this;
    }

    // Applications whose data folders bear a name of their own: Anki, DaVinci Resolve and
    // Visual Studio Code (its extensions in ~/.vscode, its settings in ~/.config/Code); the
    // user's fonts and menu entry; a Chromium-family browser's service workers' cache.
    HeldDataHome& namedApplications() {
        application("opt/anki/anki", "anki", "Anki", " %f");
        application("opt/resolve/bin/resolve", "com.blackmagicdesign.resolve", "DaVinci Resolve",
                    " %u");
        application("usr/share/code/code", "code", "Visual Studio Code", " --unity-launch %F");
        for (const char* data :
             {".local/share/Anki2/User 1/collection.anki2",
              ".local/share/DaVinciResolve/configs/config.dat", ".local/share/fonts/MyFont.ttf",
              ".config/BraveSoftware/Brave-Browser/Default/Service Worker/CacheStorage/ab/0",
              ".vscode/extensions/ms-python.python-2024.1.0/dist/extension.js", ".vscode/argv.json",
              ".config/Code/User/settings.json"}) {
            desktop_.file(data);
        }
        LinuxDesktopHome::entry(desktop_.userEntries(), "custom", "My tool",
                                desktop_.at(".local/bin/mytool"),
                                "Comment=" + std::string(LinuxDesktopHome::blobBytes, 'c') + "\n");
        return *this;
    }

    // The user's own work in installed applications' data folders: an Android system's
    // messages and photos in Waydroid's, brush presets in Krita's, brushes, scripts and
    // plug-ins in GIMP's, Minecraft worlds in an instance of Prism Launcher's, and GnuCash's
    // books (of LinuxDesktopHome::booksAndSaves); each beside settings.
    HeldDataHome& creations() {
        application("usr/bin/waydroid", "Waydroid", "Waydroid", " first-launch");
        application("usr/bin/krita", "org.kde.krita", "Krita", " %F");
        application("usr/bin/gimp-2.10", "gimp", "GNU Image Manipulation Program", " %U");
        application("usr/bin/prismlauncher", "org.prismlauncher.PrismLauncher", "Prism Launcher",
                    "");
        desktop_.booksAndSaves();
        for (const char* data :
             {".local/share/waydroid/data/data/com.android.providers.telephony/databases/mmssms.db",
              ".local/share/waydroid/data/media/0/DCIM/Camera/IMG_0001.jpg",
              ".local/share/waydroid/waydroid.cfg", ".local/share/krita/paintoppresets/ink.kpp",
              ".local/share/krita/kritadisplayrc", ".config/GIMP/2.10/brushes/mine.gbr",
              ".config/GIMP/2.10/scripts/mine.scm", ".config/GIMP/2.10/plug-ins/mine.py",
              ".config/GIMP/2.10/gimprc",
              ".local/share/PrismLauncher/instances/1.20.4/.minecraft/saves/New World/level.dat",
              ".local/share/PrismLauncher/libraries/lwjgl.jar"}) {
            desktop_.file(data);
        }
        return *this;
    }

    // What the user discarded in the file manager: a file and a folder in the trash, each
    // with its record.
    HeldDataHome& trash() {
        for (const char* data :
             {".local/share/Trash/files/old-report.pdf", ".local/share/Trash/files/drafts/a.odt"}) {
            desktop_.file(data);
        }
        for (const char* name : {"old-report.pdf", "drafts"}) {
            LinuxDesktopHome::write(
                desktop_.at(".local/share/Trash/info/" + std::string(name) + ".trashinfo"),
                "[Trash Info]\nPath=" + desktop_.at(std::string("Documents/") + name) +
                    "\nDeletionDate=2026-11-20T10:00:00\n");
        }
        return *this;
    }

    HeldDataHome& everything() {
        return poetry().cachesBesideSettings().namedApplications().creations().trash();
    }

private:
    // A program below the system root that sleeps, and the system's entry `id` that starts
    // it with `arguments`.
    void application(const std::string& program, const std::string& id, const std::string& name,
                     const std::string& arguments) {
        LinuxDesktopHome::script(desktop_.system(program), "exec sleep 600");
        LinuxDesktopHome::entry(desktop_.systemEntries(), id, name,
                                desktop_.system(program) + arguments);
    }

    LinuxDesktopHome& desktop_;
};

} // namespace orvane::testing
