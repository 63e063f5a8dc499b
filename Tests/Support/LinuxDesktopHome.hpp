#pragma once

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane::testing {

// A Debian/GNOME desktop user's home folder and the system folders beside it, made at test
// time in folders the test owns: what the user keeps (mail, settings, credentials, container
// volumes), what the package managers keep, programs installed behind launcher scripts, and
// what removed programs left behind. Each part is one call, so a test makes only what it
// needs; `everything` makes them all.
//
// The system folders lie below `systemRoot` ("/opt", "/usr/bin", "/usr/share/applications",
// "/var/lib/dpkg", "/tmp"); desktop entries and launcher scripts name their programs by their
// full path there, so that they resolve without a search path. Every data file is `blobBytes`
// long, large enough to be a cleanup candidate.
class LinuxDesktopHome {
public:
    static constexpr std::size_t blobBytes = 1'200'000;

    LinuxDesktopHome(std::filesystem::path home, std::filesystem::path systemRoot)
        : home_(std::move(home)), root_(std::move(systemRoot)) {
        std::filesystem::create_directories(home_);
        std::filesystem::create_directories(root_);
    }

    const std::filesystem::path& home() const { return home_; }
    const std::filesystem::path& systemRoot() const { return root_; }
    // A path below the home folder, and one below the system root.
    std::string at(const std::string& relative) const { return (home_ / relative).string(); }
    std::string system(const std::string& relative) const { return (root_ / relative).string(); }

    // A data file below the home folder.
    void file(const std::string& relative, std::size_t bytes = blobBytes) const {
        write(at(relative), std::string(bytes, 'k'));
    }
    // A text file at an absolute path, its folders made.
    static void write(const std::string& path, const std::string& contents) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
    }
    // An executable shell script at an absolute path.
    static void script(const std::string& path, const std::string& body) {
        write(path, "#!/bin/sh\n" + body + "\n");
        std::filesystem::permissions(
            path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                      std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                      std::filesystem::perms::others_exec);
    }
    // A symbolic link at `path` to `target`, its folder made.
    static void link(const std::string& target, const std::string& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::filesystem::create_symlink(target, path);
    }
    // The desktop entry `<id>.desktop` in the absolute folder `folder`; `more` holds further
    // "Key=value" lines.
    static void entry(const std::string& folder, const std::string& id, const std::string& name,
                      const std::string& exec, const std::string& more = "") {
        write(folder + "/" + id + ".desktop",
              "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + more);
    }
    // The system's entry folder and the user's.
    std::string systemEntries() const { return system("usr/share/applications"); }
    std::string userEntries() const { return at(".local/share/applications"); }

    // Evolution installed from the distribution, with its mail, contacts, calendars, account
    // sources and cache, and its alarm notifier's hidden entry.
    LinuxDesktopHome& evolution() {
        script(system("usr/bin/evolution"), "exec sleep 600");
        entry(systemEntries(), "org.gnome.Evolution", "Evolution",
              system("usr/bin/evolution") + " %U");
        entry(systemEntries(), "org.gnome.Evolution-alarm-notify", "Evolution Alarm Notify",
              system("usr/bin/evolution") + " --alarms", "NoDisplay=true\n");
        for (const char* data : {".local/share/evolution/mail/local/cur/1700000000.M1.host:2,S",
                                 ".local/share/evolution/addressbook/system/contacts.db",
                                 ".local/share/evolution/calendar/system/calendar.ics",
                                 ".config/evolution/sources/system-address-book.source",
                                 ".cache/evolution/mail/cache.db"}) {
            file(data);
        }
        return *this;
    }

    // A user installation of flatpak with two applications: the installation itself (with an
    // exported entry that links into it), and each application's data in ~/.var/app by its id.
    LinuxDesktopHome& userFlatpak() {
        for (const auto& [id, name] : flatpakApps()) {
            const std::string active = ".local/share/flatpak/app/" + id + "/x86_64/stable/active";
            file(active + "/files/bin/program");
            const std::string exported = at(active + "/export/share/applications");
            entry(exported, id, name,
                  "/usr/bin/flatpak run --branch=stable --arch=x86_64 " + id + " @@u %U @@",
                  "X-Flatpak=" + id + "\n");
            link(exported + "/" + id + ".desktop",
                 at(".local/share/flatpak/exports/share/applications/" + id + ".desktop"));
            file(".var/app/" + id + "/cache/blob.bin");
            file(".var/app/" + id + "/data/state.bin");
        }
        file(".local/share/flatpak/runtime/org.gnome.Platform/x86_64/45/active/files/lib.so");
        file(".local/share/flatpak/repo/objects/ab/cdef.file");
        return *this;
    }
    static std::vector<std::pair<std::string, std::string>> flatpakApps() {
        return {{"org.mozilla.firefox", "Firefox"}, {"com.spotify.Client", "Spotify"}};
    }

    // Programs that start through a launcher script, as their packages install them: Google
    // Chrome and Brave in the /opt-like folder, Zoom through `env`, Debian's Firefox ESR and
    // Thunderbird from /usr/lib; each with its profile and cache in the home folder.
    LinuxDesktopHome& launcherInstalls() {
        launcher("opt/google/chrome", "google-chrome", "chrome", "usr/bin/google-chrome-stable");
        entry(systemEntries(), "google-chrome", "Google Chrome",
              system("usr/bin/google-chrome-stable") + " %U");
        launcher("opt/brave.com/brave", "brave-browser", "brave", "usr/bin/brave-browser-stable");
        entry(systemEntries(), "brave-browser", "Brave Web Browser",
              system("usr/bin/brave-browser-stable") + " %U");
        launcher("opt/zoom", "ZoomLauncher", "zoom", "");
        entry(systemEntries(), "Zoom", "Zoom",
              "env BAMF_DESKTOP_FILE_HINT=/usr/share/applications/Zoom.desktop " +
                  system("opt/zoom/ZoomLauncher") + " %U");
        launcher("usr/lib/firefox-esr", "firefox-esr.sh", "firefox-esr", "usr/bin/firefox-esr");
        entry(systemEntries(), "firefox-esr", "Firefox ESR", system("usr/bin/firefox-esr") + " %u");
        launcher("usr/lib/thunderbird", "thunderbird.sh", "thunderbird", "usr/bin/thunderbird");
        entry(systemEntries(), "thunderbird", "Thunderbird Mail",
              system("usr/bin/thunderbird") + " %u");
        for (const char* data :
             {".config/google-chrome/Default/History",
              ".cache/google-chrome/Default/Cache/Cache_Data/data_1",
              ".config/BraveSoftware/Brave-Browser/Default/History",
              ".cache/BraveSoftware/Brave-Browser/Default/Cache/data_1", ".zoom/data/zoomus.enc.db",
              ".zoom/logs/zoom.log", ".thunderbird/abc.default-esr/Mail/Local Folders/Inbox",
              ".mozilla/firefox/abc.default-esr/places.sqlite",
              ".cache/mozilla/firefox/abc.default-esr/cache2/entries/E1",
              ".cache/thunderbird/abc.default-esr/cache2/entries/E1"}) {
            file(data);
        }
        return *this;
    }
    // The script `<folder>/<script>` that starts `<folder>/<program>` (a stand-in that sleeps),
    // and a link to the script at `command` when one is given (all below the system root).
    void launcher(const std::string& folder, const std::string& scriptName,
                  const std::string& program, const std::string& command) const {
        script(system(folder + "/" + program), "exec sleep 600");
        script(system(folder + "/" + scriptName),
               "exec \"" + system(folder + "/" + program) + "\" \"$@\"");
        if (!command.empty()) {
            link(system(folder + "/" + scriptName), system(command));
        }
    }

    // Programs their vendors lay out in /opt, with no package list that names them: Google
    // Earth in the same vendor folder as Google Chrome (of launcherInstalls, which also gives
    // Brave's link on the search path into /opt/brave.com), and an editor in a folder of its
    // own. The entries added here carry their menu categories.
    LinuxDesktopHome& vendorFolders() {
        launcher("opt/google/earth/pro", "googleearth", "googleearth-bin",
                 "usr/bin/google-earth-pro");
        entry(systemEntries(), "google-earth-pro", "Google Earth Pro",
              system("usr/bin/google-earth-pro") + " %f", "Categories=Education;Geography;\n");
        launcher("opt/sublime_text", "sublime_text", "plugin_host", "usr/bin/subl");
        entry(systemEntries(), "sublime_text", "Sublime Text",
              system("opt/sublime_text/sublime_text") + " %F",
              "Categories=TextEditor;Development;Utility;\n");
        return *this;
    }

    // The session's start-up entries of the system, two of which the user switched off with
    // an entry of the same name in ~/.config/autostart (one disabled for GNOME, one hidden).
    // For the start-up inventory the home folder has to lie below the system root.
    LinuxDesktopHome& disabledAutostartOverrides() {
        const std::string systemAutostart = system("etc/xdg/autostart");
        entry(systemAutostart, "org.gnome.Software", "Software",
              "/usr/bin/gnome-software --gapplication-service");
        entry(systemAutostart, "geoclue-demo-agent", "Location agent",
              "/usr/libexec/geoclue-2.0/demos/agent");
        entry(systemAutostart, "user-dirs-update-gtk", "User folders update",
              "/usr/bin/xdg-user-dirs-gtk-update");
        entry(at(".config/autostart"), "org.gnome.Software", "Software",
              "/usr/bin/gnome-software --gapplication-service",
              "X-GNOME-Autostart-enabled=false\n");
        entry(at(".config/autostart"), "geoclue-demo-agent", "Location agent",
              "/usr/libexec/geoclue-2.0/demos/agent", "Hidden=true\n");
        return *this;
    }

    // What removed programs left: plain-named folders of Slack, Discord, Skype and Telegram
    // (removed packages whose configuration dpkg still lists), a removed snap's data, and an
    // autostart entry whose program is gone.
    LinuxDesktopHome& removedPrograms() {
        for (const char* data :
             {".config/Slack/Cache/Cache_Data/data_1", ".config/discord/Cache/Cache_Data/data_1",
              ".config/skypeforlinux/Cache/data_1", ".local/share/TelegramDesktop/tdata/D877F783",
              "snap/spotify/common/.cache/spotify/data_1"}) {
            file(data);
        }
        entry(at(".config/autostart"), "dropbox", "Dropbox",
              system("usr/bin/dropbox") + " start -i");
        write(system("var/lib/dpkg/status"),
              dpkgRecord("slack-desktop", "deinstall ok config-files") +
                  dpkgRecord("discord", "deinstall ok config-files") +
                  dpkgRecord("skypeforlinux", "deinstall ok config-files") +
                  dpkgRecord("telegram-desktop", "deinstall ok config-files") +
                  dpkgRecord("evolution", "install ok installed"));
        return *this;
    }
    // A package dpkg removed but whose configuration it keeps ("rc"), added to its status.
    void removedPackage(const std::string& package) const {
        appendStatus(dpkgRecord(package, "deinstall ok config-files"));
    }
    // An installed package: its status record and its file list, as dpkg keeps them (the
    // paths as the system names them, without the fixture's root).
    void installedPackage(const std::string& package, const std::vector<std::string>& files) const {
        appendStatus(dpkgRecord(package, "install ok installed"));
        std::string list = "/.\n";
        for (const std::string& file : files) {
            list += file + "\n";
        }
        write(system("var/lib/dpkg/info/" + package + ".list"), list);
    }
    void appendStatus(const std::string& records) const {
        std::filesystem::create_directories(root_ / "var/lib/dpkg");
        std::ofstream(system("var/lib/dpkg/status"), std::ios::binary | std::ios::app) << records;
    }
    static std::string dpkgRecord(const std::string& package, const std::string& status) {
        return "Package: " + package + "\nStatus: " + status +
               "\nArchitecture: amd64\nVersion: 1.0\n\n";
    }

    // Entries the desktop hides, and the user's own copy of a system entry.
    LinuxDesktopHome& hiddenAndOverrideEntries() {
        entry(systemEntries(), "gcr-prompter", "Access Prompt", "/usr/libexec/gcr-prompter",
              "NoDisplay=true\n");
        entry(systemEntries(), "python3.11", "Python (v3.11)", "/usr/bin/python3.11",
              "NoDisplay=true\nTerminal=true\n");
        entry(userEntries(), "org.gnome.Evolution", "Evolution (mine)",
              system("usr/bin/evolution") + " --component=mail");
        return *this;
    }

    // What developers and the desktop keep: Maven's settings with server passwords beside its
    // repository, rootless Docker's data, the settings database, GNOME Shell's state and
    // extensions, GNOME Software's cache, and LibreOffice and Kate with their data.
    LinuxDesktopHome& developerAndDesktopState() {
        script(system("usr/bin/libreoffice"), "exec sleep 600");
        entry(systemEntries(), "libreoffice-writer", "LibreOffice Writer",
              system("usr/bin/libreoffice") + " --writer %U");
        script(system("usr/bin/kate"), "exec sleep 600");
        entry(systemEntries(), "org.kde.kate", "Kate", system("usr/bin/kate") + " -b %U");
        for (const char* data :
             {".m2/settings.xml", ".m2/repository/org/example/lib/1.0/lib-1.0.jar",
              ".local/share/docker/volumes/db/_data/base.db", ".config/dconf/user",
              ".local/share/gnome-shell/extensions/dash@example.org/extension.js",
              ".local/share/gnome-shell/application_state", ".cache/gnome-software/odrs/ratings",
              ".config/libreoffice/4/user/registrymodifications.xcu",
              ".local/share/kate/sessions/main.katesession"}) {
            file(data);
        }
        return *this;
    }

    // Entries of the shared temporary folder below the system root, owned by `uid` (as root
    // only: elsewhere this throws, and the test skips).
    void temporaryEntriesOf(uid_t uid, const std::vector<std::string>& names) const {
        for (const std::string& name : names) {
            const std::string path = system("tmp/" + name);
            write(path + "/blob.bin", std::string(blobBytes, 't'));
            for (const std::string& owned : {path, path + "/blob.bin"}) {
                if (::lchown(owned.c_str(), uid, static_cast<gid_t>(-1)) != 0) {
                    throw std::runtime_error("cannot give " + owned + " to another user");
                }
            }
        }
    }

    // A temporary entry of temporaryEntriesOf and its file last changed an hour and a minute
    // ago: settled, as no program has written to it for an hour.
    void settleTemporaryEntry(const std::string& name) const {
        const auto then = std::chrono::system_clock::now() - std::chrono::minutes(61);
        const struct timespec time {
            static_cast<time_t>(std::chrono::system_clock::to_time_t(then)), 0
        };
        const struct timespec times[2] = {time, time};
        const std::string path = system("tmp/" + name);
        for (const std::string& changed : {path + "/blob.bin", path}) {
            if (::utimensat(AT_FDCWD, changed.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) {
                throw std::runtime_error("cannot date " + changed);
            }
        }
    }

    // Everything in the home folder last changed `days` ago, as a home in use for a while
    // looks (what changed in the last days is held back as still in use).
    LinuxDesktopHome& settled(int days = 30) {
        const auto then = std::chrono::system_clock::now() - std::chrono::hours(24 * days);
        const struct timespec time {
            static_cast<time_t>(std::chrono::system_clock::to_time_t(then)), 0
        };
        const struct timespec times[2] = {time, time};
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home_)) {
            ::utimensat(AT_FDCWD, entry.path().c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
        ::utimensat(AT_FDCWD, home_.c_str(), times, AT_SYMLINK_NOFOLLOW);
        return *this;
    }

    // Messengers' messages and keys beside their caches, and other mail clients' stores:
    // Signal's database, its key and attachments; Element's crypto store; Telegram's session
    // in its flatpak; Pidgin's chat logs; Geary (also as a flatpak), Claws Mail, Sylpheed and
    // mutt's maildir.
    LinuxDesktopHome& messengersAndMail() {
        for (const char* data :
             {".config/Signal/sql/db.sqlite", ".config/Signal/config.json",
              ".config/Signal/attachments.noindex/3f/3f9a",
              ".config/Signal/Cache/Cache_Data/data_1", ".config/Signal/GPUCache/data_1",
              ".config/Element/IndexedDB/vector_vector_0.indexeddb.leveldb/000003.log",
              ".config/Element/Code Cache/js/index",
              ".var/app/org.telegram.desktop/data/TelegramDesktop/tdata/key_datas",
              ".purple/logs/jabber/me@example.org/friend@example.org/2024-01-02.html",
              ".local/share/geary/account_1/geary.db",
              ".var/app/org.gnome.Geary/data/geary/account_1/geary.db",
              ".claws-mail/imapcache/mail.example.org/INBOX/1", ".sylpheed-2.0/inbox/1",
              "Mail/inbox/cur/1700000000.M1.host:2,S", ".mutt/cache/headers"}) {
            file(data);
        }
        return *this;
    }

    // Virtual machines: GNOME Boxes' and libvirt's disks, and libvirt's definition of one.
    LinuxDesktopHome& virtualMachines() {
        for (const char* data :
             {".local/share/gnome-boxes/images/fedora39.qcow2",
              ".local/share/libvirt/images/debian12.qcow2", ".config/libvirt/qemu/debian12.xml"}) {
            file(data);
        }
        return *this;
    }

    // The Windows installation Wine made in ~/.wine: its registry, a program and the user's
    // documents there; and Wine's own download cache.
    LinuxDesktopHome& winePrefix() {
        for (const char* data :
             {".wine/system.reg", ".wine/user.reg", ".wine/drive_c/Program Files/Editor/editor.exe",
              ".wine/drive_c/users/ada/Documents/letter.doc",
              ".cache/wine/wine-mono-8.1.0-x86.msi"}) {
            file(data);
        }
        return *this;
    }

    // A removed Steam's library (installed games, the Proton prefix with a game's saves, the
    // account's cloud saves, compiled shaders) and the installed flatpak Steam with its games.
    LinuxDesktopHome& steamLibraries() {
        for (const char* data :
             {".local/share/Steam/steamapps/common/Game/game.bin",
              ".local/share/Steam/steamapps/compatdata/1245620/pfx/drive_c/users/steamuser/"
              "AppData/Roaming/Game/save.sav",
              ".local/share/Steam/steamapps/compatdata/1245620/pfx/system.reg",
              ".local/share/Steam/userdata/12345678/1245620/remote/save.dat",
              ".local/share/Steam/steamapps/shadercache/1245620/fozpipelinesv6/cache.foz",
              ".var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/common/Game/game.bin",
              ".var/app/com.valvesoftware.Steam/.local/share/Steam/userdata/12345678/remote/"
              "save.dat"}) {
            file(data);
        }
        const std::string active =
            ".local/share/flatpak/app/com.valvesoftware.Steam/x86_64/stable/active";
        file(active + "/files/bin/steam");
        entry(at(active + "/export/share/applications"), "com.valvesoftware.Steam", "Steam",
              "/usr/bin/flatpak run com.valvesoftware.Steam",
              "X-Flatpak=com.valvesoftware.Steam\n");
        link(at(active + "/export/share/applications/com.valvesoftware.Steam.desktop"),
             at(".local/share/flatpak/exports/share/applications/com.valvesoftware.Steam.desktop"));
        return *this;
    }

    // A flatpak application's own keyring, and toolchains and extensions the user installed:
    // Node.js versions, VSCodium's extensions and an Android virtual device.
    LinuxDesktopHome& keyringAndToolchains() {
        for (const char* data : {".var/app/com.spotify.Client/data/keyrings/login.keyring",
                                 ".nvm/versions/node/v20.11.0/bin/node",
                                 ".vscode-oss/extensions/publisher.extension-1.0.0/extension.js",
                                 ".android/avd/Pixel_8.avd/userdata-qemu.img"}) {
            file(data);
        }
        return *this;
    }

    // What no rule names: an application's data folder, a hidden folder of its own and a
    // flatpak's data, each owner unknown; the first with its cache inside.
    LinuxDesktopHome& unknownApplicationData() {
        for (const char* data :
             {".local/share/notebook-app/notes.db", ".local/share/notebook-app/Cache/data_1",
              ".notebook-tool/state.db", ".var/app/org.example.Notebook/data/notebook/notes.db"}) {
            file(data);
        }
        return *this;
    }

    // A copy of sleep named `name` below the system root, to run as a stand-in for a program
    // that the process list shows by that name.
    std::filesystem::path programNamed(const std::string& name) const {
        const std::filesystem::path program = system("usr/lib/stand-ins/" + name);
        if (!std::filesystem::exists(program)) {
            std::filesystem::create_directories(program.parent_path());
            std::filesystem::copy_file("/bin/sleep", program);
        }
        return program;
    }

    // Programs the user runs, with their data: Anki from a folder of its own, with its entry
    // (its data folder is named otherwise), a program no entry names with its data and its
    // cache, and the user's own program in ~/.local/bin. Each is a copy of sleep, to run with
    // FileHoldingChild.
    LinuxDesktopHome& runnablePrograms() {
        copyOfSleep(system("opt/anki/anki"));
        entry(systemEntries(), "anki", "Anki", system("opt/anki/anki") + " %f",
              "Categories=Education;\n");
        for (const char* data :
             {".local/share/Anki2/User 1/collection.anki2", ".local/share/Anki2/prefs21.db",
              ".local/share/frobnicator/state.db", ".config/frobnicator/Cache/data_1"}) {
            file(data);
        }
        copyOfSleep(at(".local/bin/mytool"));
        return *this;
    }
    std::string anki() const { return system("opt/anki/anki"); }
    std::string frobnicator() const { return programNamed("frobnicator").string(); }
    std::string mytool() const { return at(".local/bin/mytool"); }

    // What the state folder keeps between runs: a sync client's configuration, index and
    // device key, the editor's undo history, the shell's history; and the editor's logs.
    LinuxDesktopHome& stateFolder() {
        for (const char* data :
             {".local/state/syncthing/config.xml",
              ".local/state/syncthing/index-v0.14.0.db/000001.ldb",
              ".local/state/nvim/undo/%home%ada%notes.txt", ".local/state/bash/history",
              ".local/state/nvim/lsp.log", ".local/state/nvim/log"}) {
            file(data);
        }
        write(at(".local/state/syncthing/key.pem"), privateKey());
        return *this;
    }

    // Password databases and keys where no rule names a place for them: a KeePassXC database
    // among the documents and its keys of the browsers, and a site's TLS key beside its
    // certificate in a project.
    LinuxDesktopHome& keysAndPasswords() {
        file("Documents/Passwords.kdbx");
        write(at(".local/share/keepassxc/browser-keys.json"), "{\"keys\": {}}\n");
        write(at("projects/site/tls/key.pem"), privateKey());
        write(at("projects/site/tls/cert.pem"),
              "-----BEGIN CERTIFICATE-----\nMIIBszCCAVmgAwIBAgIU\n-----END CERTIFICATE-----\n");
        file("projects/site/public/video.webm");
        return *this;
    }
    static std::string privateKey() {
        return "-----BEGIN PRIVATE KEY-----\nMC4CAQAwBQYDK2VwBCIEIJ+DYvh6SEqVTm50DFtMDoQikTmi\n"
               "-----END PRIVATE KEY-----\n";
    }

    // Keys, tokens and password files no name list of a place knows: PostgreSQL's password
    // file, Terraform's token beside its plugin cache, and private keys by their headers under
    // names that do not say so (a PGP secret key, a PuTTY key, an OpenSSH key outside any git
    // work tree), each beside a large file so that its folder is a candidate.
    LinuxDesktopHome& unusualKeys() {
        write(at(".pgpass"), "localhost:5432:*:ada:s3cret\n");
        write(at(".terraform.d/credentials.tfrc.json"),
              "{\"credentials\": {\"app.terraform.io\": {\"token\": \"abc.atlasv1.def\"}}}\n");
        file(".terraform.d/plugin-cache/registry.terraform.io/hashicorp/aws/5.31.0/linux_amd64/"
             "terraform-provider-aws_v5.31.0_x5");
        write(at("Documents/backup/secret-key.asc"),
              "-----BEGIN PGP PRIVATE KEY BLOCK-----\n\nlQVYBGV5c2EBDADHm0s\n"
              "-----END PGP PRIVATE KEY BLOCK-----\n");
        file("Documents/backup/photos-2023.tar");
        write(at("Documents/keys/server.ppk"),
              "PuTTY-User-Key-File-3: ssh-ed25519\nEncryption: none\nComment: ada@host\n");
        file("Documents/keys/scan.pdf");
        write(at("Work/deploy/deploy_key"),
              "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAABG5vbmU\n"
              "-----END OPENSSH PRIVATE KEY-----\n");
        file("Work/deploy/release.tar");
        return *this;
    }

    // Ollama's store of pulled models (a manifest and its weights), and a project's Python
    // environment beside its requirements file.
    LinuxDesktopHome& modelStoreAndProject() {
        write(at(".ollama/models/manifests/registry.ollama.ai/library/llama3/latest"),
              "{\"schemaVersion\": 2, \"layers\": [{\"digest\": \"sha256:6a0746a1ec1a\"}]}\n");
        file(".ollama/models/blobs/sha256-6a0746a1ec1a", 2 * blobBytes);
        write(at("Projects/myapp/requirements.txt"), "requests==2.31.0\n");
        write(at("Projects/myapp/.venv/pyvenv.cfg"), "home = /usr/bin\nversion = 3.11.2\n");
        file("Projects/myapp/.venv/lib/python3.11/site-packages/numpy/core.so");
        return *this;
    }

    // The user's own work inside installed applications' data folders: GnuCash's books, and
    // a game's save in the library of Steam installed from the distribution.
    LinuxDesktopHome& booksAndSaves() {
        script(system("usr/bin/gnucash"), "exec sleep 600");
        entry(systemEntries(), "gnucash", "GnuCash", system("usr/bin/gnucash") + " %f",
              "Categories=Office;Finance;\n");
        script(system("usr/games/steam"), "exec sleep 600");
        entry(systemEntries(), "steam", "Steam", system("usr/games/steam") + " %U",
              "Categories=Game;\n");
        for (const char* data : {".local/share/gnucash/books/household.gnucash",
                                 ".local/share/gnucash/books/household.gnucash.20240102120000.log",
                                 ".local/share/Steam/steamapps/common/Game/save.dat",
                                 ".local/share/Steam/steamapps/common/Game/game.bin"}) {
            file(data);
        }
        return *this;
    }

    // Caches inside folders that are kept or guarded as a whole: rustup's downloads beside its
    // toolchains, an installed snap's cache beside its data, kubectl's cache beside the
    // cluster's configuration, the Google Cloud CLI's logs beside its credentials, and the
    // caches in Chromium-family browsers' profiles.
    LinuxDesktopHome& cachesInKeptFolders() {
        entry(system("var/lib/snapd/desktop/applications"), "code_code", "Visual Studio Code",
              "/snap/bin/code --force-user-env %F", "X-SnapInstanceName=code\n");
        write(at(".kube/config"), "apiVersion: v1\nkind: Config\nusers: []\n");
        write(at(".config/gcloud/credentials.db"), "SQLite format 3");
        for (const char* data :
             {".rustup/downloads/3f2ac0e1d7b6", ".rustup/toolchains/stable/lib/librustc_driver.so",
              "snap/code/common/.cache/Code/Cache/Cache_Data/data_1",
              "snap/code/174/.config/Code/User/globalStorage/state.vscdb",
              ".kube/cache/discovery/example_6443/servergroups.json",
              ".config/gcloud/logs/2024.01.02/12.00.00.000000.log",
              ".config/BraveSoftware/Brave-Browser/Default/Code Cache/js/index",
              ".config/BraveSoftware/Brave-Browser/Default/GPUCache/data_0",
              ".config/BraveSoftware/Brave-Browser/Default/Service Worker/CacheStorage/ab/0",
              ".config/chromium/Default/Code Cache/js/index",
              ".config/google-chrome/Profile 1/GPUCache/data_0",
              ".config/microsoft-edge/Default/Service Worker/CacheStorage/ab/0",
              ".config/vivaldi/Default/Code Cache/js/index"}) {
            file(data);
        }
        return *this;
    }

    // Places whose usual names mislead: Thunderbird's IMAP mail in its profile, the Hugging
    // Face cache with a model and its token, Electron's downloads, TypeScript's typings of a
    // version, the desktop's single data files, and Lutris's data with its entry.
    LinuxDesktopHome& misleadingPlaces() {
        script(system("usr/games/lutris"), "exec sleep 600");
        entry(systemEntries(), "net.lutris.Lutris", "Lutris", system("usr/games/lutris") + " %U",
              "Categories=Game;\n");
        write(at(".cache/huggingface/token"), "hf_abcdefghijklmnop\n");
        write(at(".cache/typescript/5.3/package.json"), "{\"private\": true}\n");
        for (const char* data : {".thunderbird/abc.default-esr/ImapMail/imap.example.org/INBOX",
                                 ".cache/huggingface/hub/models--gpt2/blobs/6c3b1a",
                                 ".cache/electron/electron-v28.zip",
                                 ".cache/typescript/5.3/node_modules/@types/node/index.d.ts",
                                 ".local/share/recently-used.xbel", ".config/monitors.xml",
                                 ".local/share/lutris/pga.db"}) {
            file(data);
        }
        return *this;
    }

    // Conda's package cache, whose library the environment that uses it hard-links, beside
    // a downloaded package archive that no environment uses.
    LinuxDesktopHome& condaPackages() {
        file("miniconda3/pkgs/numpy-1.26.4-py312/lib/libnumpy.so", 2 * blobBytes);
        file("miniconda3/pkgs/numpy-1.26.4-py312.conda");
        std::filesystem::create_directories(at("miniconda3/envs/science/lib"));
        std::filesystem::create_hard_link(at("miniconda3/pkgs/numpy-1.26.4-py312/lib/libnumpy.so"),
                                          at("miniconda3/envs/science/lib/libnumpy.so"));
        return *this;
    }

    // The download caches of toolchain managers and applications, beside what they
    // installed or keep for the user.
    LinuxDesktopHome& toolchainDownloads() {
        for (const char* data :
             {".sdkman/archives/java-21.0.2-tem.zip", ".sdkman/tmp/platform-5.18.2.zip",
              ".sdkman/candidates/java/21.0.2-tem/bin/java",
              ".nvm/.cache/bin/node-v20.11.0-linux-x64/node-v20.11.0-linux-x64.tar.xz",
              ".pyenv/cache/Python-3.12.1.tar.xz", ".pyenv/versions/3.12.1/bin/python3.12",
              ".local/share/bottles/temp/steam-installer.exe",
              ".local/share/bottles/bottles/Games/drive_c/users/ada/save.dat",
              "Dropbox/.dropbox.cache/2024-01-02/old-draft.odt", "Dropbox/Notes/plans.odt",
              ".local/share/TelegramDesktop/tdata/user_data/cache/0/media_1"}) {
            file(data);
        }
        return *this;
    }

    // An IDE that JetBrains Toolbox installed in its apps folder, with the entry Toolbox writes
    // for it (its launcher script in bin/; the native launcher beside it and the Java it
    // starts in jbr/bin/ are copies of sleep, to run with FileHoldingChild), and its caches.
    LinuxDesktopHome& jetbrainsToolbox() {
        script(ideProgram("bin/idea.sh"), "exec \"" + ideProgram("jbr/bin/java") + "\" \"$@\"");
        copyOfSleep(ideProgram("bin/idea"));
        copyOfSleep(ideProgram("jbr/bin/java"));
        entry(userEntries(), "jetbrains-idea-ce-4e5f7a1c", "IntelliJ IDEA Community Edition",
              "\"" + ideProgram("bin/idea.sh") + "\" %u",
              "Categories=Development;IDE;\nStartupWMClass=jetbrains-idea-ce\n");
        for (const char* data : {".cache/JetBrains/IdeaIC2024.1/caches/content.dat",
                                 ".cache/JetBrains/IdeaIC2024.1/index/stubs.dat"}) {
            file(data);
        }
        return *this;
    }
    // A program of the Toolbox IDE, by its path inside the IDE's folder.
    std::string ideProgram(const std::string& relative) const {
        return at(".local/share/JetBrains/Toolbox/apps/intellij-idea-community-edition/" +
                  relative);
    }

    // A copy of sleep at `path`, made once.
    static void copyOfSleep(const std::string& path) {
        if (!std::filesystem::exists(path)) {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            std::filesystem::copy_file("/bin/sleep", path);
        }
    }

    LinuxDesktopHome& everything() {
        return evolution()
            .userFlatpak()
            .launcherInstalls()
            .removedPrograms()
            .hiddenAndOverrideEntries()
            .developerAndDesktopState()
            .messengersAndMail()
            .virtualMachines()
            .winePrefix()
            .steamLibraries()
            .keyringAndToolchains()
            .unknownApplicationData();
    }

private:
    std::filesystem::path home_;
    std::filesystem::path root_;
};

} // namespace orvane::testing
