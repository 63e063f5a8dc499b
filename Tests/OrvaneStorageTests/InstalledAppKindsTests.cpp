// What installs each desktop entry's application, and which entry of an id counts, on a
// fixture system made for each test: a package's entry with its package list, user and
// system flatpak exports, a snap, an AppImage, a program folder, overrides and hidden entries.

#include "InventoryTestSupport.hpp"
#include "OrvaneStorage/Inventory/AppInventory.hpp"
#include "OrvaneStorage/Inventory/InstallationSize.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "Platform/InstalledPackageFiles.hpp"
#include "Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <map>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::writeText;

// GoogleTest makes a new object for each test, so entries one test adds do not reach the next. A
// test writes its extra entries with user() and system() first and calls appsByID() afterwards,
// since that call builds a new inventory from what is on disk.
class InstalledAppKinds : public ::testing::Test {
protected:
    InstalledAppKinds() {
        // vim: the entry and the program behind its link are vim-common's.
        writeText(root / "usr/bin/vim.basic", std::string(9000, 'v'));
        // The package list names /usr/bin/vim.basic and not this link. A user's override of
        // vim.desktop is not in the list either, so it is traced to vim-common only by resolving
        // the link and taking the temporary root off the target.
        fs::create_symlink(root / "usr/bin/vim.basic", root / "usr/bin/vim");
        system("vim.desktop", "[Desktop Entry]\nType=Application\nName=Vim\nExec=" +
                                  (root / "usr/bin/vim").string() + " %F\nIcon=gvim\n");
        // The package name is the file name without its architecture: vim-common:amd64.list gives
        // vim-common. The listed paths are those of an installed system and carry no temporary
        // root.
        writeText(root / "var/lib/dpkg/info/vim-common:amd64.list",
                  "/.\n/usr/share/applications\n/usr/share/applications/vim.desktop\n"
                  "/usr/bin/vim.basic\n");
        // A flatpak of the user's own installation, exported as flatpak does it.
        const fs::path userFlatpak = home / ".local/share/flatpak";
        const std::string flatID = "org.example.Flat";
        const fs::path deployed = userFlatpak / "app" / flatID / "x86_64/stable/0123abcd";
        writeText(deployed / "files/bin/flat", std::string(20000, 'f'));
        writeText(deployed / "export/share/applications/org.example.Flat.desktop",
                  "[Desktop Entry]\nType=Application\nName=Flat\n"
                  "Exec=/usr/bin/flatpak run --branch=stable org.example.Flat\n"
                  "X-Flatpak=org.example.Flat\n");
        fs::create_directories(userFlatpak / "exports/share/applications");
        // The target lies in the deployment, outside the folders entries are read from, which is
        // why inventory() also names the flatpak folder as a link root.
        fs::create_symlink(deployed / "export/share/applications/org.example.Flat.desktop",
                           userFlatpak / "exports/share/applications/org.example.Flat.desktop");
        // The same flatpak in the system installation comes after the user's.
        writeText(root / "var/lib/flatpak/exports/share/applications/org.example.Flat.desktop",
                  "[Desktop Entry]\nType=Application\nName=System Flat\nExec=/bin/true\n"
                  "X-Flatpak=org.example.Flat\n");
        // No app folder is made for this one, so the expected path,
        // var/lib/flatpak/app/org.example.Sys, has to follow from the place of the export and the
        // id.
        writeText(root / "var/lib/flatpak/exports/share/applications/org.example.Sys.desktop",
                  "[Desktop Entry]\nType=Application\nName=Sys\nExec=/bin/true\n"
                  "X-Flatpak=org.example.Sys\n");
        // An AppImage the user keeps in ~/Applications, integrated by an entry of the user's.
        writeText(home / "Applications/Tool-1.2-x86_64.AppImage", std::string(5000, 'a'));
        user("appimagekit_1f-Tool.desktop",
             "[Desktop Entry]\nType=Application\nName=Tool\nExec=" +
                 (home / "Applications/Tool-1.2-x86_64.AppImage").string() + " %U\n");
        // A program folder of the user's own.
        writeText(home / ".local/opt/editor/bin/editor", "#!/bin/sh\n");
        // The executable is in bin, but the expected installation is .local/opt/editor: the folder
        // directly below opt counts as the program's, not the one that holds the executable.
        user("editor.desktop", "[Desktop Entry]\nType=Application\nName=Editor\nExec=" +
                                   (home / ".local/opt/editor/bin/editor").string() + "\n");
        // A snap.
        writeText(root / "var/lib/snapd/desktop/applications/hello_hello.desktop",
                  "[Desktop Entry]\nType=Application\nName=Hello\n"
                  "Exec=/usr/bin/snap run hello\nX-SnapInstanceName=hello\n");
    }

    void user(const std::string& name, const std::string& text) {
        writeText(home / ".local/share/applications" / name, text);
    }
    void system(const std::string& name, const std::string& text) {
        writeText(root / "usr/share/applications" / name, text);
    }

    AppInventory inventory() const {
        AppInventory::Options options;
        options.applicationDirectories = std::vector<AppInventory::ApplicationDirectory>{};
        options.examineSignatures = false;
        // The order is the precedence. org.example.Flat is in the second and the third folder, so
        // the user's export wins over the system's, and an entry written with user() overrides one
        // of the same file name written with system().
        options.desktopEntryDirectories = std::vector<std::string>{
            home / ".local/share/applications",
            home / ".local/share/flatpak/exports/share/applications",
            root / "var/lib/flatpak/exports/share/applications",
            root / "usr/share/applications",
            root / "var/lib/snapd/desktop/applications",
        };
        options.desktopEntryLinkRoots =
            std::vector<std::string>{home / ".local/share/flatpak", root / "var/lib/flatpak"};
        // Package lists are looked up below this folder, which keeps those of the machine running
        // the test out of the result.
        options.packageRoot = root.string();
        return AppInventory(home, options);
    }

    std::map<std::string, InstalledApp> appsByID() const {
        std::map<std::string, InstalledApp> byID;
        for (auto& app : inventory().installedApps()) {
            // emplace() keeps the first application of an id and returns false for a second, so a
            // duplicate fails the test without replacing anything. ASSERT_TRUE would not compile
            // here, because it returns without a value.
            EXPECT_TRUE(byID.emplace(app.bundleID, app).second) << "listed twice: " << app.bundleID;
        }
        return byID;
    }

    // The order of these members matters: root is initialised from folder and home from root. The
    // folder is also destroyed last.
    orvane::testing::TemporaryFolder folder;
    fs::path root = folder.path();
    fs::path home = root / "home/u";
};

TEST_F(InstalledAppKinds, EachEntryTellsWhatInstalledItsApplication) {
    const auto apps = appsByID();
    struct Case {
        std::string id;
        std::optional<AppInstallation> installation;
    };
    // The flag at the end is true only for the flatpak in the user's home. A package has no path
    // of its own, and the snap is named by X-SnapInstanceName, hello, rather than by its entry id,
    // hello_hello; its path does not take the temporary root.
    const Case cases[] = {
        {"vim", AppInstallation{AppInstallKind::package, "vim-common", "", false}},
        {"org.example.Flat",
         AppInstallation{AppInstallKind::flatpak, "org.example.Flat",
                         (home / ".local/share/flatpak/app/org.example.Flat").string(), true}},
        {"org.example.Sys",
         AppInstallation{AppInstallKind::flatpak, "org.example.Sys",
                         (root / "var/lib/flatpak/app/org.example.Sys").string(), false}},
        {"hello_hello",
         AppInstallation{AppInstallKind::snap, "hello", "/snap/hello/current", false}},
        {"appimagekit_1f-Tool",
         AppInstallation{AppInstallKind::program, "Tool-1.2-x86_64.AppImage",
                         (home / "Applications/Tool-1.2-x86_64.AppImage").string(), false}},
        {"editor", AppInstallation{AppInstallKind::program, "editor",
                                   (home / ".local/opt/editor").string(), false}},
    };
    for (const auto& c : cases) {
        const auto found = apps.find(c.id);
        ASSERT_NE(found, apps.end()) << c.id;
        EXPECT_EQ(found->second.installation, c.installation) << c.id;
        // The installation survives the application's JSON form.
        EXPECT_EQ(
            JSONValue::parse(JSONValue::from(found->second).serialized()).decode<InstalledApp>(),
            found->second)
            << c.id;
    }
}

TEST_F(InstalledAppKinds, AnEntryOfUnknownOriginHasNoInstallation) {
    // No package list of the fixture holds /bin/true, and the entry has neither a flatpak nor a
    // snap key, so nothing points to an installation.
    user("script.desktop", "[Desktop Entry]\nType=Application\nName=Script\nExec=/bin/true\n");
    const auto apps = appsByID();
    ASSERT_TRUE(apps.contains("script"));
    EXPECT_EQ(apps.at("script").installation, std::nullopt);
}

TEST_F(InstalledAppKinds, TheFirstEntryOfAnIDWinsAndAHiddenOneRemovesIt) {
    // The user's override of the system's vim, a hidden copy of a system entry, and entries
    // the menus do not show.
    user("vim.desktop", "[Desktop Entry]\nType=Application\nName=My Vim\nExec=" +
                            (root / "usr/bin/vim").string() + "\n");
    system("gcr-viewer.desktop",
           "[Desktop Entry]\nType=Application\nName=Viewer\nExec=/bin/true\n");
    // The hidden entry comes first for its id and still ends the search: the visible system entry
    // behind it must not show up in its place.
    user("gcr-viewer.desktop", "[Desktop Entry]\nType=Application\nName=Viewer\nHidden=true\n");
    // Unlike Hidden, NoDisplay keeps the application in the list and only sets its flag. The id
    // keeps its inner dot, as only the .desktop ending is cut off.
    system("python3.11.desktop",
           "[Desktop Entry]\nType=Application\nName=Python\nExec=/bin/true\nNoDisplay=true\n");

    const auto apps = appsByID();
    ASSERT_TRUE(apps.contains("vim"));
    EXPECT_EQ(apps.at("vim").name, "My Vim");
    EXPECT_EQ(apps.at("vim").path, (home / ".local/share/applications/vim.desktop").string());
    // The override runs the package's program, so it is still the package's application.
    EXPECT_EQ(apps.at("vim").installation->name, "vim-common");
    EXPECT_FALSE(apps.contains("gcr-viewer"));
    EXPECT_EQ(apps.at("org.example.Flat").name, "Flat");
    ASSERT_TRUE(apps.contains("python3.11"));
    EXPECT_TRUE(apps.at("python3.11").noDisplay);
    EXPECT_FALSE(apps.at("vim").noDisplay);
}

TEST_F(InstalledAppKinds, TheSizeIsThatOfWhatInstalledTheApplication) {
    const auto apps = appsByID();
    const auto packages = platform::InstalledPackageFiles::read(root.string());
    // The lambda dereferences the installation without a check, so it may be used only for ids
    // that have one. The packages are read from the same root the inventory uses.
    const auto sizeOf = [&](const std::string& id) {
        return installedSize(*apps.at(id).installation, packages, root.string());
    };
    // The package's program and entry, not the folder it shares with others.
    EXPECT_GE(sizeOf("vim"), 9000);
    // The margin leaves room for sizes counted in blocks: with blocks of 4096 bytes the program
    // takes 12288 and its entry 4096, together 16384, which is below the limit of 21289.
    EXPECT_LT(sizeOf("vim"), 9000 + 3 * 4096 + 1);
    EXPECT_GE(sizeOf("org.example.Flat"), 20000);
    EXPECT_GE(sizeOf("appimagekit_1f-Tool"), 5000);
    // This path is outside the fixture, so both sides measure the same place on the machine
    // running the test and agree whether or not such a snap is there.
    EXPECT_EQ(sizeOf("hello_hello"), SystemData::sizeOnDisk("/snap/hello/current"));
}

TEST(DesktopEntryFolders, TheDesktopsOwnOrderUserFlatpaksThenTheSystem) {
    const AppInventory inventory("/home/u");
    const auto& folders = inventory.desktopEntryDirectories();
    // A folder that is missing gets the index folders.size(). The last comparison below proves
    // that /usr/share/applications is present, and the chain of smaller indexes then proves the
    // same for both flatpak folders.
    const auto at = [&folders](const std::string& folder) {
        return std::find(folders.begin(), folders.end(), folder) - folders.begin();
    };
    ASSERT_EQ(folders.front(), "/home/u/.local/share/applications");
    EXPECT_LT(at("/home/u/.local/share/flatpak/exports/share/applications"),
              at("/var/lib/flatpak/exports/share/applications"));
    EXPECT_LT(at("/var/lib/flatpak/exports/share/applications"), at("/usr/share/applications"));
    EXPECT_LT(at("/usr/share/applications"), static_cast<std::ptrdiff_t>(folders.size()));
}

} // namespace
} // namespace orvane

namespace orvane {
namespace {

// The desktop's own applications (its file manager and settings), installed by the system's
// packages, belong to the system and are never offered; another application, or one of those
// names that the system did not install, is the user's.
TEST_F(InstalledAppKinds, TheDesktopsOwnApplicationsBelongToTheSystem) {
    // Writes the three things that make a packaged application: a program named after the package,
    // an entry that runs it and a package list naming both. Exec takes the temporary root, while
    // the list does not.
    const auto packaged = [&](const std::string& id, const std::string& package,
                              const std::string& name) {
        const fs::path program = root / "usr/bin" / package;
        writeText(program, "#!/bin/sh\n");
        system(id + ".desktop", "[Desktop Entry]\nType=Application\nName=" + name +
                                    "\nExec=" + program.string() + " %U\n");
        writeText(root / ("var/lib/dpkg/info/" + package + ":amd64.list"),
                  "/.\n/usr/share/applications/" + id + ".desktop\n/usr/bin/" + package + "\n");
    };
    packaged("org.gnome.Nautilus", "nautilus", "Files");
    // The flatpak export of the same id, written below, is in a folder read before
    // usr/share/applications. It hides this entry, so the expected value is false although the
    // package is installed.
    packaged("org.gnome.Settings", "gnome-control-center", "Settings");
    packaged("org.kde.dolphin", "dolphin", "Dolphin");
    packaged("thunar", "thunar", "Thunar File Manager");
    // Installed in the same way as the four above but expected to be the user's, which shows that
    // coming from a package is not enough to belong to the system.
    packaged("org.gnome.Maps", "gnome-maps", "Maps");
    // The same id as a flatpak is a flatpak like any other.
    writeText(root / "var/lib/flatpak/exports/share/applications/org.gnome.Settings.desktop",
              "[Desktop Entry]\nType=Application\nName=Settings\nExec=/bin/true\n"
              "X-Flatpak=org.gnome.Settings\n");
    user("nemo.desktop", "[Desktop Entry]\nType=Application\nName=Nemo\nExec=/bin/true\n");

    const auto apps = appsByID();
    const std::pair<const char*, bool> cases[] = {
        {"org.gnome.Nautilus", true},
        {"org.kde.dolphin", true},
        {"thunar", true},
        {"org.gnome.Maps", false},
        {"org.gnome.Settings", false},
        {"nemo", false},
        {"vim", false},
        {"org.example.Flat", false},
    };
    for (const auto& [id, isSystem] : cases) {
        const auto found = apps.find(id);
        ASSERT_NE(found, apps.end()) << id;
        EXPECT_EQ(found->second.isSystem, isSystem) << id;
    }
}

} // namespace
} // namespace orvane
