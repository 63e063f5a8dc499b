#include "OrvaneCore/Paths/PathUtil.hpp"
#include "OrvaneStorage/Evidence/ExtraCandidateSources.hpp"
#include "OrvaneStorage/Guard/CleanupGuard.hpp"
#include "OrvaneStorage/Guard/HomeInstallation.hpp"
#include "OrvaneStorage/Guard/VirtualMachineDefinitions.hpp"
#include "OrvaneStorage/Inventory/AppInventory.hpp"
#include "OrvaneStorage/Inventory/RemovedPackages.hpp"
#include "OrvaneStorage/Rules/CredentialFileName.hpp"
#include "OrvaneStorage/Rules/RuleEngine.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "OrvaneStorage/SystemData/TemporaryEntryHold.hpp"
#include "Support/LinuxDesktopHome.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace orvane {
namespace {

const std::string unsure = "The data folder of an app Kestrin cannot name for sure: removing it "
                           "may lose settings or documents, so it is never pre-selected.";

// The guard of the home-relative `path` as the rules classify it.
std::optional<std::string> guardOf(const testing::LinuxDesktopHome& desktop, const std::string& path,
                                   std::optional<bool> ownerInstalled = std::nullopt) {
    CleanupGuard::Input input;
    input.path = desktop.at(path);
    input.home = desktop.home().string();
    input.classification = RuleEngine(input.home).classify(input.path, true);
    input.ownerInstalled = ownerInstalled;
    return CleanupGuard::reason(input);
}

// A Debian/GNOME desktop home with everything of the shared fixture in it.
class LinuxDesktopKeepsTest : public ::testing::Test {
protected:
    LinuxDesktopKeepsTest()
        : desktop(std::filesystem::canonical(folder.path()) / "home",
                  std::filesystem::canonical(folder.path()) / "system") {
        desktop.everything();
    }

    std::string home() const { return desktop.home().string(); }

    // The inventory of the fixture's desktop entries, as the tool reads this system's.
    AppInventory inventory() const {
        AppInventory::Options options;
        options.applicationDirectories = std::vector<AppInventory::ApplicationDirectory>{};
        options.systemLibrary = std::nullopt;
        options.desktopEntryDirectories = std::vector<std::string>{
            desktop.systemEntries(), desktop.at(".local/share/flatpak/exports/share/applications"),
            desktop.userEntries()};
        options.packageStatus = desktop.system("var/lib/dpkg/status");
        options.packageRoot = desktop.systemRoot().string();
        return AppInventory(home(), options);
    }

    testing::TemporaryFolder folder;
    testing::LinuxDesktopHome desktop;
};

// What the user can never get back from a cleanup: mail, contacts, calendars and their
// accounts; the user's flatpak installation; Maven's server passwords. Each is protected
// with a title that says what it is, and so is everything inside it.
TEST_F(LinuxDesktopKeepsTest, MailTheFlatpakInstallationAndMavenPasswordsAreProtected) {
    struct Case {
        const char* path;
        const char* title;
    };
    const std::string mail = "Mail, Messages, Notes, Calendar and Contacts";
    const std::string software = "Software installed by the package manager";
    const std::string credentials = "Credentials and keys";
    const Case cases[] = {
        {".local/share/evolution", mail.c_str()},
        {".local/share/evolution/mail/local", mail.c_str()},
        {".local/share/evolution/addressbook/system/contacts.db", mail.c_str()},
        {".config/evolution", mail.c_str()},
        {".local/share/akonadi", mail.c_str()},
        {".local/share/local-mail", mail.c_str()},
        {".local/share/kontact", mail.c_str()},
        {".local/share/gnome-notes", mail.c_str()},
        {".local/share/bijiben", mail.c_str()},
        {".config/goa-1.0", mail.c_str()},
        {".var/app/org.gnome.Evolution/data/evolution/mail", mail.c_str()},
        {".local/share/flatpak", software.c_str()},
        {".local/share/flatpak/app/org.mozilla.firefox", software.c_str()},
        {".local/share/flatpak/exports/share/applications", software.c_str()},
        {".m2/settings.xml", credentials.c_str()},
        {".m2/settings-security.xml", credentials.c_str()},
    };
    const RuleEngine engine(home());
    for (const Case& c : cases) {
        const Classification verdict = engine.classify(desktop.at(c.path), true);
        EXPECT_EQ(verdict.risk, RiskLevel::protected_) << c.path;
        EXPECT_EQ(verdict.title, c.title) << c.path;
    }
    // The cache Evolution rebuilds is an ordinary cache, and Maven's repository is
    // downloaded again; the folder that holds the passwords says so.
    EXPECT_EQ(engine.classify(desktop.at(".cache/evolution"), true).ruleID, "mac.user-caches");
    EXPECT_EQ(engine.classify(desktop.at(".m2/repository"), true).ruleID, "dev.maven.repo");
    EXPECT_EQ(engine.protectedInside(desktop.at(".m2"), false, 4, 20000),
              "Credentials and keys (~/.m2/settings.xml)");
}

// Rootless Docker's volumes and the desktop's settings database are the user's own data:
// offered for a decision, never pre-selected.
TEST_F(LinuxDesktopKeepsTest, ContainerVolumesAndDesktopSettingsAreTheUsersOwnData) {
    const RuleEngine engine(home());
    for (const auto& [path, rule] : {std::pair{".local/share/docker", "user.docker-data"},
                                     std::pair{".config/dconf", "mac.preferences"}}) {
        const Classification verdict = engine.classify(desktop.at(path), true);
        EXPECT_EQ(verdict.ruleID, rule) << path;
        CleanupGuard::Input input;
        input.path = desktop.at(path);
        input.home = home();
        input.classification = verdict;
        const auto guard = CleanupGuard::reason(input);
        ASSERT_TRUE(guard) << path;
        EXPECT_TRUE(guard->starts_with("Your own data (")) << *guard;
    }
}

// The package manager's folder is no application's data, whatever the applications it
// installed are called; each flatpak application owns its data by its id.
TEST_F(LinuxDesktopKeepsTest, TheFlatpakInstallationBelongsToNoApplication) {
    const OwnershipGraph graph = inventory().buildGraph();
    for (const auto& [id, name] : testing::LinuxDesktopHome::flatpakApps()) {
        ASSERT_TRUE(graph.app(id)) << id;
        const auto owners = graph.owners(desktop.at(".var/app/" + id + "/cache"));
        ASSERT_FALSE(owners.empty()) << id;
        EXPECT_EQ(owners.front().bundleID, id);
        EXPECT_EQ(owners.front().confidence, Confidence::high);
    }
    EXPECT_TRUE(graph.owners(desktop.at(".local/share/flatpak")).empty());
    EXPECT_TRUE(graph.owners(desktop.at(".local/share/flatpak/repo")).empty());
    EXPECT_FALSE(graph.orphan(desktop.at(".local/share/flatpak")));
}

// The desktop's own folders belong to no application that shares its reverse-DNS prefix; the
// common applications' folders under names of their own belong to them.
TEST_F(LinuxDesktopKeepsTest, DesktopFoldersAreNoApplicationsAndKnownFoldersTheirOwners) {
    const OwnershipGraph graph = inventory().buildGraph();
    ASSERT_TRUE(graph.app("org.gnome.Evolution"));
    for (const char* desktopFolder : {".local/share/gnome-shell", ".cache/gnome-software"}) {
        EXPECT_TRUE(graph.owners(desktop.at(desktopFolder)).empty()) << desktopFolder;
    }
    const auto ownerIDs = [&](const char* path) {
        std::set<std::string> ids;
        for (const OwnerMatch& match : graph.owners(desktop.at(path))) {
            EXPECT_EQ(match.confidence, Confidence::high) << path;
            ids.insert(match.bundleID);
        }
        return ids;
    };
    // Firefox's profiles in any packaging but a sandbox, whose Firefox keeps them in its own
    // ~/.var/app folder; the cache only of the package that writes it.
    EXPECT_EQ(ownerIDs(".mozilla"), std::set<std::string>{"firefox-esr"});
    EXPECT_EQ(ownerIDs(".cache/mozilla"), std::set<std::string>{"firefox-esr"});
    EXPECT_EQ(ownerIDs(".config/libreoffice"), std::set<std::string>{"libreoffice-writer"});
    EXPECT_EQ(ownerIDs(".local/share/kate"), std::set<std::string>{"org.kde.kate"});
    EXPECT_EQ(ownerIDs(".zoom"), std::set<std::string>{"Zoom"});
    // Such a folder is the data folder of its application, which is never pre-selected.
    CleanupGuard::Input input;
    input.path = desktop.at(".zoom");
    input.home = home();
    input.classification = RuleEngine(home()).classify(input.path, true);
    input.ownerInstalled = true;
    input.ownerName = "Zoom";
    EXPECT_EQ(CleanupGuard::reason(input),
              "The data folder of Zoom: removing it resets the app, so it is never pre-selected.");
}

// What removed programs left is recognised as left behind, under the name of what is gone:
// plain-named folders of packages dpkg still remembers, a removed snap's folder, and a
// start-up item whose program is gone. What is installed keeps its own.
TEST_F(LinuxDesktopKeepsTest, WhatRemovedProgramsLeftIsLeftBehind) {
    const OwnershipGraph graph = inventory().buildGraph();
    const std::pair<const char*, const char*> leftovers[] = {
        {".config/Slack", "slack-desktop"},
        {".config/discord", "discord"},
        {".config/skypeforlinux", "skypeforlinux"},
        {".local/share/TelegramDesktop", "telegram-desktop"},
        {"snap/spotify", "spotify"},
        {".config/autostart/dropbox.desktop", "dropbox"},
    };
    for (const auto& [path, presumed] : leftovers) {
        const auto orphan = graph.orphan(desktop.at(path));
        ASSERT_TRUE(orphan) << path;
        EXPECT_EQ(orphan->presumedBundleID, presumed) << path;
        ASSERT_EQ(orphan->evidence.size(), 2U) << path;
        EXPECT_EQ(orphan->evidence[1].kind, "caution") << path;
    }
    EXPECT_EQ(graph.orphan(desktop.at(".config/Slack"))->evidence[0].detail,
              "Named after slack-desktop, a removed package whose settings the package manager "
              "still keeps (dpkg lists it as rc)");
    for (const char* kept : {".local/share/evolution", ".config/google-chrome", ".zoom",
                             ".var/app/com.spotify.Client"}) {
        EXPECT_FALSE(graph.orphan(desktop.at(kept))) << kept;
    }
    // The snap's folder is never given to another packaging of a program of that name.
    EXPECT_TRUE(graph.owners(desktop.at("snap/spotify")).empty());

    EXPECT_EQ(RemovedPackages::inStatus("Package: a\nStatus: deinstall ok config-files\n\n"
                                        "Package: b\nStatus: install ok installed\n\n"
                                        "Package: c\r\nStatus: purge ok config-files\r\n"),
              (std::set<std::string>{"a", "c"}));
}

// A folder named after a removed package stays its software's while an installed package, or
// a program one installs, has that name: a package renamed or moved to a new major version
// leaves the old one's settings in dpkg's state while the new one uses the same folder.
TEST_F(LinuxDesktopKeepsTest, AFolderOfAnInstalledPackageOrItsProgramIsNotLeftBehind) {
    struct Case {
        const char* folder;
        const char* removed;
        const char* installed;
        std::vector<std::string> files;
    };
    const Case cases[] = {
        // The installed package has the folder's name.
        {".config/Code", "code-insiders", "code", {"/usr/share/code/code", "/usr/bin/code"}},
        // One of its programs has it.
        {".config/VirtualBox",
         "virtualbox-7.0",
         "virtualbox-7.1",
         {"/usr/lib/virtualbox/VirtualBox", "/usr/bin/virtualbox"}},
        // Its folder in /opt has it.
        {".config/Signal",
         "signal-desktop-beta",
         "signal-desktop",
         {"/opt/Signal/signal-desktop", "/opt/Signal/resources/app.asar"}},
    };
    for (const auto& each : cases) {
        desktop.removedPackage(each.removed);
        desktop.file(std::string(each.folder) + "/settings.json");
    }
    const OwnershipGraph before = inventory().buildGraph();
    for (const auto& each : cases) {
        const auto orphan = before.orphan(desktop.at(each.folder));
        ASSERT_TRUE(orphan) << each.folder;
        EXPECT_EQ(orphan->presumedBundleID, each.removed) << each.folder;
    }

    for (const auto& each : cases) {
        desktop.installedPackage(each.installed, each.files);
    }
    const OwnershipGraph after = inventory().buildGraph();
    for (const auto& each : cases) {
        EXPECT_FALSE(after.orphan(desktop.at(each.folder))) << each.folder;
    }
    // Nothing installed has the names of the others.
    for (const char* gone : {".config/Slack", ".config/discord", ".local/share/TelegramDesktop"}) {
        EXPECT_TRUE(after.orphan(desktop.at(gone))) << gone;
    }
}

// Everyone's temporary files lie side by side in /tmp: another user's (root's) entries are
// never this user's to clean, and the user's own only once nothing changed them for an hour
// and no program has them open. Giving entries to another user needs root, as in CI; the
// user looking is named by id, so the unprivileged view is the same check.
TEST_F(LinuxDesktopKeepsTest, OnlyTheUsersOwnSettledTemporaryEntriesAreOffered) {
    constexpr std::uint32_t nobody = 65534;
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving entries to another user needs root";
    }
    desktop.temporaryEntriesOf(0, {"root-venv"});
    desktop.temporaryEntriesOf(nobody, {"nobody-build"});
    desktop.temporaryEntriesOf(static_cast<uid_t>(::getuid()),
                               {"mine-old", "mine-new", "mine-open"});
    const Date now = Date::now();
    // An hour and a minute ago, for the entry and everything in it.
    for (const char* old :
         {"tmp/mine-old", "tmp/mine-old/blob.bin", "tmp/mine-open", "tmp/mine-open/blob.bin"}) {
        const struct timespec times[2] = {{static_cast<time_t>(now.secondsSince1970 - 3660), 0},
                                          {static_cast<time_t>(now.secondsSince1970 - 3660), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, desktop.system(old).c_str(), times, AT_SYMLINK_NOFOLLOW),
                  0);
    }
    const std::set<std::string> open = {desktop.system("tmp/mine-open/blob.bin")};
    const std::string root = desktop.systemRoot().string();
    using SystemData::TemporaryHold;
    const auto hold = [&](const char* name, std::uint32_t viewer) {
        return SystemData::temporaryHold(std::string("/tmp/") + name, root, viewer, now, open);
    };
    // Seen by nobody, an unprivileged user: root's entries and everything else not its own.
    EXPECT_EQ(hold("root-venv", nobody), TemporaryHold::anotherUsers);
    EXPECT_EQ(hold("mine-old", nobody), TemporaryHold::anotherUsers);
    EXPECT_EQ(hold("nobody-build", nobody), TemporaryHold::changedRecently);
    // Seen by root, whose own entries these are.
    EXPECT_EQ(hold("nobody-build", 0), TemporaryHold::anotherUsers);
    EXPECT_EQ(hold("mine-new", 0), TemporaryHold::changedRecently);
    EXPECT_EQ(hold("mine-open", 0), TemporaryHold::open);
    EXPECT_EQ(hold("mine-old", 0), std::nullopt);
    EXPECT_EQ(hold("gone", 0), TemporaryHold::anotherUsers);

    const std::optional<std::string> noUserTemp;
    EXPECT_TRUE(SystemData::isInTemporaryFolder("/tmp/x", noUserTemp));
    EXPECT_TRUE(SystemData::isInTemporaryFolder("/var/tmp/x/y", noUserTemp));
    EXPECT_FALSE(SystemData::isInTemporaryFolder("/tmp", noUserTemp));
    EXPECT_FALSE(SystemData::isInTemporaryFolder("/tmpfoo/x", noUserTemp));
    EXPECT_TRUE(SystemData::isInTemporaryFolder("/run/user/1000/t/x", "/run/user/1000/t"));
}

// What an application keeps in its data folder, a hidden folder of the home or a flatpak's
// data is the user's, whoever owns it: guarded, unless it is a known leftover. Its caches
// are offered on their own, as caches.
TEST_F(LinuxDesktopKeepsTest, DataFoldersNoRuleNamesAreTheUsersAndTheirCachesCaches) {
    for (const char* path :
         {".local/share/notebook-app", ".notebook-tool", ".var/app/org.example.Notebook",
          ".var/app/org.example.Notebook/data/notebook"}) {
        EXPECT_EQ(guardOf(desktop, path), unsure) << path;
    }
    // The reason opens with the words of the installed application's data folder, and no
    // model's verdict lifts it.
    EXPECT_TRUE(unsure.starts_with("The data folder of "));
    EXPECT_FALSE(CleanupGuard::onlyHoldsBackTicking(unsure));
    EXPECT_EQ(guardOf(desktop, ".local/share/notebook-app", true),
              "The data folder of an installed app: removing it resets the app, so it is never "
              "pre-selected.");
    // What software known to be removed left behind goes without it.
    EXPECT_EQ(guardOf(desktop, ".local/share/notebook-app", false), std::nullopt);

    for (const char* cache :
         {".local/share/notebook-app/Cache", ".config/Signal/Cache", ".config/Signal/GPUCache",
          ".config/Element/Code Cache", ".local/share/Steam/steamapps/shadercache",
          ".var/app/com.spotify.Client/cache"}) {
        const Classification verdict = RuleEngine(home()).classify(desktop.at(cache), true);
        EXPECT_EQ(verdict.category, DataCategory::cache) << cache;
        EXPECT_NE(verdict.title.find("cache"), std::string::npos) << cache << verdict.title;
        EXPECT_EQ(guardOf(desktop, cache), std::nullopt) << cache;
    }
}

// Messengers' messages and keys, other mail clients' stores and a flatpak's keyring are
// protected as mail and keyrings are; a folder that holds them says so.
TEST_F(LinuxDesktopKeepsTest, MessagesMailAndFlatpakKeyringsAreProtected) {
    const std::string mail = "Mail, Messages, Notes, Calendar and Contacts";
    const std::string credentials = "Credentials and keys";
    const std::string telegram = "Telegram messages and session keys";
    const std::pair<const char*, const std::string*> cases[] = {
        {".config/Signal/sql", &mail},
        {".config/Signal/config.json", &mail},
        {".config/Signal/attachments.noindex/3f", &mail},
        {".config/Element/IndexedDB", &mail},
        {".var/app/org.telegram.desktop/data/TelegramDesktop/tdata", &telegram},
        {".purple", &mail},
        {".local/share/geary", &mail},
        {".var/app/org.gnome.Geary/data/geary/account_1", &mail},
        {".claws-mail", &mail},
        {".sylpheed-2.0", &mail},
        {"Mail/inbox", &mail},
        {".mutt", &mail},
        {".var/app/com.spotify.Client/data/keyrings", &credentials},
        {".var/app/com.spotify.Client/data/keyrings/login.keyring", &credentials},
    };
    for (const auto& [path, title] : cases) {
        const Classification verdict = RuleEngine(home()).classify(desktop.at(path), true);
        EXPECT_EQ(verdict.risk, RiskLevel::protected_) << path;
        EXPECT_EQ(verdict.title, *title) << path;
    }
    EXPECT_EQ(RuleEngine(home()).protectedInside(desktop.at(".config/Signal"), false, 4, 20000)
                  .value_or("")
                  .rfind(mail + " (~/.config/Signal/", 0),
              0U);
}

// Virtual machines, toolchains and extensions are the user's own data under their rules;
// rootless Docker and Podman are named as what they are here.
TEST_F(LinuxDesktopKeepsTest, VirtualMachinesAndExtensionsAreTheUsersOwnData) {
    const std::pair<const char*, const char*> cases[] = {
        {".local/share/gnome-boxes", "virtual machines"},
        {".local/share/libvirt", "virtual machines"},
        {".config/libvirt", "virtual machines"},
        {".vscode-oss/extensions", "vs code extensions"},
        {".local/share/docker", "docker data (images, containers and volumes)"},
        {".local/share/containers", "podman data (images, containers and volumes)"},
    };
    for (const auto& [path, words] : cases) {
        EXPECT_EQ(guardOf(desktop, path), "Your own data (" + std::string(words) +
                                     "): offered for your decision, never pre-selected.")
            << path;
    }
    // The client's own folder holds its settings, no disk image.
    EXPECT_EQ(RuleEngine(home()).classify(desktop.at(".docker"), true).title,
              "Docker client settings (contexts and plugins)");
}

// libvirt's definitions of the machines never go while their disks are still there.
TEST_F(LinuxDesktopKeepsTest, MachineDefinitionsStayWhileTheirDisksAreThere) {
    const std::string definition = desktop.at(".config/libvirt/qemu/debian12.xml");
    EXPECT_EQ(VirtualMachineDefinitions::disksStillThere(definition, home()),
              desktop.at(".local/share/gnome-boxes/images"));
    std::filesystem::remove_all(desktop.at(".local/share/gnome-boxes/images"));
    EXPECT_EQ(VirtualMachineDefinitions::disksStillThere(desktop.at(".config/libvirt"), home()),
              desktop.at(".local/share/libvirt/images"));
    std::filesystem::remove_all(desktop.at(".local/share/libvirt/images/debian12.qcow2"));
    EXPECT_EQ(VirtualMachineDefinitions::disksStillThere(definition, home()), std::nullopt);
    EXPECT_EQ(VirtualMachineDefinitions::disksStillThere(
                  desktop.at(".local/share/libvirt/images"), home()),
              std::nullopt);
}

// Where a definition names its disk, the disk it names is the one that keeps it, wherever
// it lies; once that disk is gone, the definition may go, whatever other disks are there.
TEST_F(LinuxDesktopKeepsTest, AMachineDefinitionIsKeptByTheDiskItNames) {
    const std::string disk = desktop.at("Machines/debian12.qcow2");
    desktop.file("Machines/debian12.qcow2");
    testing::LinuxDesktopHome::write(
        desktop.at(".config/libvirt/qemu/debian12.xml"),
        "<domain type='kvm'>\n  <name>debian12</name>\n  <devices>\n    <disk type='file' "
        "device='disk'>\n      <source file='" +
            disk + "'/>\n    </disk>\n  </devices>\n</domain>\n");
    EXPECT_EQ(VirtualMachineDefinitions::disksStillThere(desktop.at(".config/libvirt"), home()),
              desktop.at("Machines"));
    std::filesystem::remove(disk);
    EXPECT_EQ(VirtualMachineDefinitions::disksStillThere(desktop.at(".config/libvirt"), home()),
              std::nullopt);
}

// What the user installed in the home folder that no rule names: each is found with what
// it holds, and only its caches are left to the rules.
TEST_F(LinuxDesktopKeepsTest, InstallationsInTheHomeAreFoundWithWhatTheyHold) {
    const std::string games = "installed games and save games";
    const std::string windows =
        "a Windows installation made with Wine: its programs, documents and settings";
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {".wine", windows},
        {".wine/drive_c/Program Files/Editor", windows},
        {".local/share/Steam", games},
        {".local/share/Steam/steamapps/compatdata/1245620/pfx", games},
        {".local/share/Steam/userdata", games},
        {".var/app/com.valvesoftware.Steam", games},
        {".nvm", "installed Node.js versions"},
        {".android/avd/Pixel_8.avd", "Android virtual devices with their apps and data"},
        {".local/share/Steam/steamapps/shadercache", std::nullopt},
        {".cache/wine", std::nullopt},
        {".config/Signal", std::nullopt},
    };
    for (const auto& [path, description] : cases) {
        const auto installation = HomeInstallation::at(desktop.at(path), home());
        EXPECT_EQ(installation ? std::optional(installation->description) : std::nullopt,
                  description)
            << path;
    }
    // A prefix a WINEPREFIX names is found by Wine's registry beside its C: drive.
    desktop.file("Games/wine-office/system.reg");
    desktop.file("Games/wine-office/drive_c/windows/win.ini");
    const auto office = HomeInstallation::at(desktop.at("Games/wine-office"), home());
    ASSERT_TRUE(office);
    EXPECT_EQ(office->guardReason(),
              "Your own data (" + windows + "): offered for your decision, never pre-selected.");
    EXPECT_TRUE(office->inUse({"bash", "wineserver"}));
    EXPECT_TRUE(office->inUse({"wine64-preloade"}));
    EXPECT_FALSE(office->inUse({"bash", "steam"}));
    EXPECT_FALSE(HomeInstallation::at(desktop.at(".nvm"), home())->inUse({"wineserver"}));

    EXPECT_TRUE(HomeInstallation::insideWindowsUserFolders(
        desktop.at(".wine/drive_c/users/ada/Documents"), home()));
    EXPECT_TRUE(HomeInstallation::insideWindowsUserFolders(
        desktop.at(".local/share/Steam/steamapps/compatdata/1245620/pfx/drive_c/users"), home()));
    EXPECT_FALSE(HomeInstallation::insideWindowsUserFolders(
        desktop.at(".wine/drive_c/Program Files"), home()));
}

// The package manager's downloads are one item that its own command empties.
TEST_F(LinuxDesktopKeepsTest, DownloadedPackagesAreOneItemOfThePackageManager) {
    for (const char* deb : {"var/cache/apt/archives/libfoo_1.0_amd64.deb",
                            "var/cache/apt/archives/libbar_2.0_amd64.deb"}) {
        testing::LinuxDesktopHome::write(desktop.system(deb),
                                         std::string(testing::LinuxDesktopHome::blobBytes, 'd'));
    }
    testing::LinuxDesktopHome::write(desktop.system("var/cache/apt/pkgcache.bin"),
                                     std::string(testing::LinuxDesktopHome::blobBytes, 'c'));
    const auto items = SystemData::scan(desktop.systemRoot().string(), 1, Date::now(), 100000);
    std::vector<SystemData::Item> downloads;
    std::int64_t listedUnderApt = 0;
    for (const SystemData::Item& item : items) {
        if (item.path.starts_with(SystemData::packageDownloads)) {
            downloads.push_back(item);
        }
        if (item.path == "/var/cache/apt" || item.path.starts_with("/var/cache/apt/")) {
            listedUnderApt += item.bytes;
        }
    }
    ASSERT_EQ(downloads.size(), 1U);
    EXPECT_EQ(downloads[0].path, SystemData::packageDownloads);
    EXPECT_EQ(downloads[0].area, "Downloaded package files");
    EXPECT_FALSE(downloads[0].removable);
    // The package manager's folder around them is listed too, without them.
    EXPECT_EQ(listedUnderApt, SystemData::sizeOnDisk(desktop.system("var/cache/apt")));
}

// An installed application's folder is shown among the applications, not as System Data.
TEST_F(LinuxDesktopKeepsTest, InstalledSoftwareIsNoSystemDataCandidate) {
    const OwnershipGraph graph = inventory().buildGraph();
    std::vector<std::string> software;
    for (const InstalledApp& app : graph.apps) {
        if (app.installation && !app.installation->location.empty()) {
            software.push_back(app.installation->location);
        }
    }
    ASSERT_FALSE(software.empty());
    std::vector<ModelCandidate> candidates(3);
    candidates[0].proposal.path = software.front();
    candidates[1].proposal.path = PathUtil::parent(software.front()).value_or("/");
    candidates[2].proposal.path = desktop.system("opt/left-behind");
    ExtraCandidateSources::leaveOutInstalledSoftware(candidates, &graph);
    ASSERT_EQ(candidates.size(), 1U);
    EXPECT_EQ(candidates[0].proposal.path, desktop.system("opt/left-behind"));
}

// Nothing inside another user's entry of the shared temporary folder is this user's, even
// what this user happens to own there. Giving entries away needs root, as in CI.
TEST_F(LinuxDesktopKeepsTest, NothingInsideAnotherUsersTemporaryEntryIsOffered) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "giving entries to another user needs root";
    }
    constexpr std::uint32_t nobody = 65534;
    desktop.temporaryEntriesOf(nobody, {"their-build"});
    testing::LinuxDesktopHome::write(desktop.system("tmp/their-build/app/node_modules/x/index.js"),
                                     "x");
    const std::string root = desktop.systemRoot().string();
    EXPECT_EQ(SystemData::temporaryHold("/tmp/their-build/app/node_modules", root, 0, Date::now(),
                                        {}),
              SystemData::TemporaryHold::anotherUsers);
}

// The state folder keeps what applications keep between runs: a sync client's key and
// index, the editor's undo history, the shell's history are the applications' data, under
// the guard of data no rule names; only what is named a log there is a log.
TEST_F(LinuxDesktopKeepsTest, TheStateFolderIsApplicationsDataAndOnlyItsLogsAreLogs) {
    desktop.stateFolder();
    const RuleEngine engine(home());
    struct Case {
        const char* path;
        bool isFolder;
        const char* rule;
        DataCategory category;
    };
    const Case cases[] = {
        {".local/state/syncthing", true, "mac.app-support", DataCategory::appState},
        {".local/state/nvim", true, "mac.app-support", DataCategory::appState},
        {".local/state/bash", true, "mac.app-support", DataCategory::appState},
        {".local/state/nvim/undo", true, "mac.app-support", DataCategory::appState},
        {".local/state/nvim/lsp.log", false, "mac.user-logs", DataCategory::log},
        {".local/state/nvim/log", false, "mac.user-logs", DataCategory::log},
        {".local/state/journal.log", false, "mac.user-logs", DataCategory::log},
        {".local/state/logs", true, "mac.user-logs", DataCategory::log},
    };
    for (const Case& c : cases) {
        const Classification verdict = engine.classify(desktop.at(c.path), c.isFolder);
        EXPECT_EQ(verdict.ruleID, c.rule) << c.path;
        EXPECT_EQ(verdict.category, c.category) << c.path;
    }
    for (const char* data : {".local/state/nvim", ".local/state/bash"}) {
        EXPECT_EQ(guardOf(desktop, data), unsure) << data;
    }
    // Where its application is installed, it is that application's data folder.
    EXPECT_EQ(guardOf(desktop, ".local/state/nvim", true),
              "The data folder of an installed app: removing it resets the app, so it is never "
              "pre-selected.");
}

// Password databases and private keys are protected wherever they lie in the home folder,
// as items and inside a folder: by their names, and for the names certificates share, by
// holding a private key.
TEST_F(LinuxDesktopKeepsTest, KeysAndPasswordDatabasesAreProtectedWhereverTheyLie) {
    desktop.stateFolder().keysAndPasswords();
    const RuleEngine engine(home());
    for (const char* key :
         {"Documents/Passwords.kdbx", ".local/state/syncthing/key.pem", "projects/site/tls/key.pem",
          ".local/share/keepassxc/browser-keys.json", "projects/site/tls/cert.pem"}) {
        const Classification verdict = engine.classify(desktop.at(key), false);
        EXPECT_EQ(verdict.risk, RiskLevel::protected_) << key;
        EXPECT_EQ(verdict.title, "Credentials and keys") << key;
    }
    struct Inside {
        const char* folder;
        std::optional<std::string> found;
    };
    const Inside inside[] = {
        {".local/state/syncthing", "Credentials and keys (~/.local/state/syncthing/key.pem)"},
        {"projects", "Credentials and keys (~/projects/site/tls/key.pem)"},
        {".local/state/nvim", std::nullopt},
        {"projects/site/public", std::nullopt},
    };
    for (const Inside& c : inside) {
        EXPECT_EQ(engine.credentialsInside(desktop.at(c.folder), 20000), c.found) << c.folder;
    }
    // A certificate alone holds no key.
    std::filesystem::remove(desktop.at("projects/site/tls/key.pem"));
    EXPECT_EQ(engine.credentialsInside(desktop.at("projects"), 20000), std::nullopt);

    struct Name {
        const char* name;
        bool credential;
    };
    const Name names[] = {
        {"Vault.KDBX", true},
        {"old.kdb", true},
        {"safe.psafe3", true},
        {"export.1pif", true},
        {"server.key", true},
        {"id_ed25519", true},
        {"id_rsa_work", true},
        {"id_ed25519.pub", false},
        {"id_ID.json", false},
        {".netrc", true},
        {".env", true},
        {".env.production", true},
        {".env.example", false},
        {"credentials", true},
        {"credentials.json", true},
        {"credentials.py", false},
        {"notes.txt", false},
        {".pgpass", true},
        {".my.cnf", true},
        {".git-credentials", true},
        {"credentials.tfrc.json", true},
        {"application_default_credentials.json", true},
        {"server.ppk", true},
        {"client.p12", true},
        {"settings.json", false},
        {"secret-key.asc", false},
    };
    for (const Name& n : names) {
        EXPECT_EQ(CredentialFileName::isCredentialName(n.name), n.credential) << n.name;
    }

    struct Head {
        const char* text;
        bool key;
    };
    const Head heads[] = {
        {"-----BEGIN OPENSSH PRIVATE KEY-----\nb3Bl\n", true},
        {"-----BEGIN PGP PRIVATE KEY BLOCK-----\r\n\r\nlQVY\r\n", true},
        {"PuTTY-User-Key-File-3: ssh-ed25519\n", true},
        {"-----BEGIN PRIVATE KEY-----\nMC4C\n", true},
        {"-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIF\n", true},
        {"-----BEGIN RSA PRIVATE KEY-----\nMIIE\n", true},
        {"-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n"
         "-----BEGIN EC PRIVATE KEY-----\nMHcC\n",
         true},
        {"-----BEGIN PGP PUBLIC KEY BLOCK-----\nmQIN\n", false},
        {"-----BEGIN CERTIFICATE-----\nMIIB\n", false},
        {"ssh-ed25519 AAAAC3Nza ada@host\n", false},
        {"Notes: -----BEGIN PRIVATE KEY----- goes first\n", false},
        {"", false},
    };
    for (const Head& h : heads) {
        EXPECT_EQ(CredentialFileName::headHoldsPrivateKey(h.text), h.key) << h.text;
    }
}

// A key is one by how it begins, whatever it is called and wherever it lies, and so is a
// password file by its name; the folder that holds one says so. A large file is never read.
TEST_F(LinuxDesktopKeepsTest, KeysAreFoundByTheirHeadersAndPasswordFilesByTheirNames) {
    desktop.unusualKeys();
    for (const char* key :
         {".pgpass", ".terraform.d/credentials.tfrc.json", "Documents/backup/secret-key.asc",
          "Documents/keys/server.ppk", "Work/deploy/deploy_key"}) {
        EXPECT_TRUE(CredentialFileName::holdsCredentials(desktop.at(key))) << key;
    }
    for (const char* other : {"Documents/backup/photos-2023.tar", "Documents/keys/scan.pdf"}) {
        EXPECT_FALSE(CredentialFileName::holdsCredentials(desktop.at(other))) << other;
    }
    const RuleEngine engine(home());
    for (const auto& [folder, found] :
         {std::pair{"Documents/backup", "~/Documents/backup/secret-key.asc"},
          std::pair{"Work", "~/Work/deploy/deploy_key"},
          std::pair{".terraform.d", "~/.terraform.d/credentials.tfrc.json"}}) {
        EXPECT_EQ(engine.credentialsInside(desktop.at(folder), 20000),
                  "Credentials and keys (" + std::string(found) + ")")
            << folder;
    }
    // A key's header at the start of a file too large to be a key file.
    testing::LinuxDesktopHome::write(desktop.at("Work/big/dump.bin"),
                                     "-----BEGIN OPENSSH PRIVATE KEY-----\n" +
                                         std::string(70000, 'x'));
    EXPECT_EQ(engine.credentialsInside(desktop.at("Work/big"), 20000), std::nullopt);
}

// The download caches of toolchain managers and applications are caches with titles of their
// own, also where a protected or guarded folder holds them.
TEST_F(LinuxDesktopKeepsTest, ToolchainDownloadCachesAreCachesEvenInsideKeptFolders) {
    desktop.toolchainDownloads();
    const RuleEngine engine(home());
    const std::pair<const char*, const char*> caches[] = {
        {".sdkman/archives", "SDKMAN downloads"},
        {".sdkman/tmp", "SDKMAN downloads"},
        {".nvm/.cache", "nvm downloads"},
        {".pyenv/cache", "pyenv downloads"},
        {".local/share/bottles/temp", "Bottles downloads"},
        {"Dropbox/.dropbox.cache", "Dropbox cache"},
        {".local/share/TelegramDesktop/tdata/user_data/cache", "Telegram media cache"},
    };
    for (const auto& [path, title] : caches) {
        const Classification verdict = engine.classify(desktop.at(path), true);
        EXPECT_EQ(verdict.ruleID, "dev.misc-caches") << path;
        EXPECT_EQ(verdict.title, title) << path;
        EXPECT_EQ(verdict.category, DataCategory::packageCache) << path;
        EXPECT_EQ(verdict.unitPath, desktop.at(path)) << path;
    }
    // What holds them stays as it was.
    EXPECT_EQ(engine.classify(desktop.at("Dropbox/Notes"), true).risk, RiskLevel::protected_);
    EXPECT_EQ(
        engine.classify(desktop.at(".local/share/TelegramDesktop/tdata/key_datas"), false).risk,
        RiskLevel::protected_);
    // A rule that only says where caches lie does not reach into a protected place.
    EXPECT_EQ(
        engine.classify(home() + "/Library/Containers/com.apple.Safari/Data/Library/Caches", true)
            .risk,
        RiskLevel::protected_);
}

// What a folder is called says what removing it costs: Firefox's cache resets nothing, KDE's
// file index is rebuilt and the X server's logs are logs; Docker's client folder holds no disk
// image, and Podman's data is Podman's.
TEST_F(LinuxDesktopKeepsTest, FoldersAreCalledWhatTheyAre) {
    const RuleEngine engine(home());
    struct Case {
        const char* path;
        const char* title;
        DataCategory category;
    };
    const Case cases[] = {
        {".local/share/baloo", "System-managed cache", DataCategory::cache},
        {".local/share/xorg", "Application logs", DataCategory::log},
        {".docker", "Docker client settings (contexts and plugins)", DataCategory::containerVolume},
        {".local/share/containers", "Podman data (images, containers and volumes)",
         DataCategory::containerVolume},
        {".cache/huggingface", "Hugging Face cache (models, datasets)",
         DataCategory::downloadedModel},
        {".cache/electron", "Electron downloads", DataCategory::packageCache},
        {".cache/typescript/5.3/node_modules", "TypeScript's typings cache",
         DataCategory::packageCache},
        {".rustup", "Rust toolchains", DataCategory::appBinary},
        {".cargo/bin", "Installed Cargo binaries", DataCategory::appBinary},
        {".rustup/downloads", "rustup downloads", DataCategory::packageCache},
        {".kube/cache", "kubectl cache", DataCategory::packageCache},
        {".config/gcloud/logs", "Google Cloud CLI logs", DataCategory::log},
        {".terraform.d/plugin-cache", "Terraform plugin cache", DataCategory::packageCache},
        {"snap/code/common/.cache", "Sandboxed app cache", DataCategory::cache},
        {".config/google-chrome/Profile 1/Code Cache", "Google Chrome code cache",
         DataCategory::cache},
        {".config/BraveSoftware/Brave-Browser/Default/Service Worker/CacheStorage",
         "Brave service-worker cache", DataCategory::cache},
        {".config/microsoft-edge/Default/GPUCache", "Microsoft Edge GPU cache",
         DataCategory::cache},
        {".thunderbird/abc.default-esr/ImapMail", "Mail, Messages, Notes, Calendar and Contacts",
         DataCategory::userDocument},
        {".local/share/TelegramDesktop/tdata", "Telegram messages and session keys",
         DataCategory::userDocument},
    };
    for (const Case& c : cases) {
        const Classification verdict = engine.classify(desktop.at(c.path), true);
        EXPECT_EQ(verdict.title, c.title) << c.path;
        EXPECT_EQ(verdict.category, c.category) << c.path;
    }
    // What holds the caches stays what it was.
    for (const char* kept : {".kube", ".config/gcloud", ".config/google-chrome/Profile 1",
                             ".config/BraveSoftware/Brave-Browser/Default"}) {
        EXPECT_EQ(engine.classify(desktop.at(kept), true).risk, RiskLevel::protected_) << kept;
    }
    const Classification podman = engine.classify(desktop.at(".local/share/containers"), true);
    EXPECT_EQ(podman.ownerName, "Podman");
    EXPECT_TRUE(podman.ownerBundleIDs.empty());
    EXPECT_EQ(engine.classify(desktop.at(".local/share/docker"), true).ownerName, "Docker");

    // Firefox's cache is Firefox's, yet no data folder of it.
    CleanupGuard::Input input;
    input.path = desktop.at(".cache/mozilla");
    input.home = home();
    input.classification = engine.classify(input.path, true);
    input.ownerInstalled = true;
    input.ownerName = "Firefox ESR";
    EXPECT_EQ(CleanupGuard::reason(input), std::nullopt);
    input.path = desktop.at(".mozilla");
    input.classification = engine.classify(input.path, true);
    EXPECT_NE(CleanupGuard::reason(input), std::nullopt);
}

} // namespace
} // namespace orvane
