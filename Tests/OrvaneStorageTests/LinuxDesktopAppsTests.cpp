// Applications as a Debian desktop installs them, read by the real inventory from a fixture
// system made for each test: vendor folders in /opt, a program reached through a link on the
// search path, entries of unknown origin, menu categories, and the data folders the common
// applications keep under names of their own.

#include "OrvaneStorage/Inventory/AppDescriber.hpp"
#include "OrvaneStorage/Inventory/AppInstallationOf.hpp"
#include "OrvaneStorage/Inventory/AppInventory.hpp"
#include "OrvaneStorage/Inventory/InstallationSize.hpp"
#include "OrvaneStorage/Inventory/ProgramApplications.hpp"
#include "OrvaneStorage/SystemData/SystemData.hpp"
#include "Platform/InstalledPackageFiles.hpp"
#include "Support/LinuxDesktopHome.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace orvane {
namespace {

class LinuxDesktopAppsTest : public ::testing::Test {
protected:
    LinuxDesktopAppsTest()
        : desktop(std::filesystem::canonical(folder.path()) / "home",
                  std::filesystem::canonical(folder.path()) / "system") {
        desktop.everything().vendorFolders();
    }

    std::string home() const { return desktop.home().string(); }
    std::string opt(const std::string& relative) const { return desktop.system("opt/" + relative); }

    // The inventory of the fixture's entries in the desktop's own order (the user's first),
    // with the other platform's application folders left at their defaults.
    AppInventory inventory() const {
        AppInventory::Options options;
        options.systemLibrary = std::nullopt;
        options.examineSignatures = false;
        options.desktopEntryDirectories = std::vector<std::string>{
            desktop.userEntries(), desktop.at(".local/share/flatpak/exports/share/applications"),
            desktop.systemEntries()};
        options.packageStatus = desktop.system("var/lib/dpkg/status");
        options.packageRoot = desktop.systemRoot().string();
        return AppInventory(home(), options);
    }

    std::map<std::string, InstalledApp> appsByID() const {
        std::map<std::string, InstalledApp> byID;
        for (auto& app : inventory().installedApps()) {
            byID.emplace(app.bundleID, std::move(app));
        }
        return byID;
    }

    AppDescription describe(const InstalledApp& app, const OwnershipGraph& graph) const {
        return AppDescriber::describe(app, graph, std::nullopt, false, Date(1'700'000'000),
                                      std::nullopt, {}, platform::PlaceMap::forHome(home()));
    }

    testing::TemporaryFolder folder;
    testing::LinuxDesktopHome desktop;
};

// A vendor's folder in /opt holds each of its programs in a folder of its own: Chrome and
// Earth are two installations, and deleting one never takes the other. A command on the
// search path that links into /opt leads to the program's folder; an entry whose program lies
// where nothing tells what installed it has no installation.
TEST_F(LinuxDesktopAppsTest, EachProgramInOptIsItsOwnInstallation) {
    const auto apps = appsByID();
    const std::pair<const char*, std::optional<AppInstallation>> cases[] = {
        {"google-chrome",
         AppInstallation{AppInstallKind::program, "chrome", opt("google/chrome"), false}},
        {"google-earth-pro",
         AppInstallation{AppInstallKind::program, "earth", opt("google/earth"), false}},
        {"brave-browser",
         AppInstallation{AppInstallKind::program, "brave.com", opt("brave.com"), false}},
        {"sublime_text",
         AppInstallation{AppInstallKind::program, "sublime_text", opt("sublime_text"), false}},
        {"Zoom", AppInstallation{AppInstallKind::program, "zoom", opt("zoom"), false}},
        {"firefox-esr", std::nullopt},
    };
    for (const auto& [id, installation] : cases) {
        ASSERT_TRUE(apps.contains(id)) << id;
        EXPECT_EQ(apps.at(id).installation, installation) << id;
    }
    // Chrome's size is its own folder's, without Earth.
    const platform::InstalledPackageFiles noPackages;
    EXPECT_EQ(installedSize(*apps.at("google-chrome").installation, noPackages),
              SystemData::sizeOnDisk(opt("google/chrome")));
    EXPECT_LT(installedSize(*apps.at("google-chrome").installation, noPackages),
              SystemData::sizeOnDisk(opt("google")));
}

TEST(OwnProgramFolder, TheWidestFolderThatHoldsNoOtherEntrysProgram) {
    const AppInstallation vendor{AppInstallKind::program, "google", "/opt/google", false};
    const struct {
        AppInstallation installation;
        const char* program;
        std::vector<std::string> others;
        AppInstallation expected;
    } cases[] = {
        // Alone in the vendor's folder: the whole folder.
        {vendor, "/opt/google/chrome/chrome", {"/usr/bin/vim"}, vendor},
        // The other program goes down one level further.
        {vendor,
         "/opt/google/earth/pro/googleearth",
         {"/opt/google/chrome/google-chrome"},
         {AppInstallKind::program, "earth", "/opt/google/earth", false}},
        {vendor,
         "/opt/google/earth/pro/googleearth",
         {"/opt/google/earth/free/googleearth"},
         {AppInstallKind::program, "pro", "/opt/google/earth/pro", false}},
        // Two entries of one program, and two programs of one folder, are one installation.
        {vendor, "/opt/google/chrome/chrome", {"/opt/google/chrome/chrome"}, vendor},
        {vendor, "/opt/google/chrome/chrome", {"/opt/google/chrome/chrome-settings"}, vendor},
        // An AppImage is its own file.
        {{AppInstallKind::program, "Tool.AppImage", "/h/Applications/Tool.AppImage", false},
         "/h/Applications/Tool.AppImage",
         {"/h/Applications/Other.AppImage"},
         {AppInstallKind::program, "Tool.AppImage", "/h/Applications/Tool.AppImage", false}},
        // Only program folders are narrowed.
        {{AppInstallKind::flatpak, "org.a.B", "/var/lib/flatpak/app/org.a.B", false},
         "/var/lib/flatpak/app/org.a.B/files/bin/b",
         {"/var/lib/flatpak/app/org.a.B/files/bin/c"},
         {AppInstallKind::flatpak, "org.a.B", "/var/lib/flatpak/app/org.a.B", false}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ownProgramFolder(c.installation, c.program, c.others), c.expected) << c.program;
    }
}

// The description takes its category from the entry's menu categories, and "Can I delete
// it?" follows what installed the application.
TEST_F(LinuxDesktopAppsTest, DescriptionsFollowTheEntrysCategoriesAndItsInstallation) {
    desktop.installedPackage(
        "evolution", {"/usr/share/applications/org.gnome.Evolution.desktop", "/usr/bin/evolution"});
    const OwnershipGraph graph = inventory().buildGraph();
    const auto described = [&](const std::string& id) {
        const InstalledApp* app = graph.app(id);
        EXPECT_NE(app, nullptr) << id;
        return app != nullptr ? describe(*app, graph) : AppDescription{};
    };
    const std::string dataStays = "Its data stays unless you choose to remove that as well.";
    const struct {
        const char* id;
        const char* what;
        std::string removal;
    } cases[] = {
        {"sublime_text", "A developer tool you open yourself.",
         "Can be removed if you no longer use it. " + dataStays},
        {"google-earth-pro", "An education app you open yourself.",
         "Can be removed if you no longer use it. " + dataStays},
        {"org.gnome.Evolution", "An app you open yourself.",
         "Only the package manager removes it: it belongs to the package evolution (sudo apt "
         "remove evolution), as the Delete dialog says. " +
             dataStays},
        {"org.mozilla.firefox", "An app you open yourself.",
         "Can be uninstalled with flatpak if you no longer use it (flatpak uninstall --user "
         "org.mozilla.firefox). " +
             dataStays},
        {"firefox-esr", "An app you open yourself.",
         "Kestrin cannot tell what installed it, so Delete only removes it from the menu; the "
         "program it starts stays."},
    };
    for (const auto& c : cases) {
        const AppDescription description = described(c.id);
        EXPECT_EQ(description.what, c.what) << c.id;
        EXPECT_EQ(description.removal, c.removal) << c.id;
    }
}

// A known data folder is told in the name of each application that keeps it; a sandboxed
// application keeps its own elsewhere, and an entry that only opens a file with the program is
// no owner beside the program's own entry.
TEST_F(LinuxDesktopAppsTest, KnownDataFoldersNameTheirOwnApplications) {
    testing::LinuxDesktopHome::entry(desktop.userEntries(), "my-script", "My Script",
                                     desktop.system("usr/bin/kate") + " " +
                                         desktop.at("bin/backup.sh"));
    const OwnershipGraph graph = inventory().buildGraph();
    const auto owners = [&](const char* relative) {
        std::map<std::string, std::string> found;
        for (const auto& [id, items] : graph.owned) {
            for (const OwnedItem& item : items) {
                if (item.path == desktop.at(relative)) {
                    found.emplace(id, item.evidence.at(0).detail);
                }
            }
        }
        return found;
    };
    EXPECT_EQ(owners(".mozilla"),
              (std::map<std::string, std::string>{
                  {"firefox-esr", "~/.mozilla is where Firefox ESR keeps its data here"}}));
    EXPECT_EQ(owners(".local/share/kate"),
              (std::map<std::string, std::string>{
                  {"org.kde.kate", "~/.local/share/kate is where Kate keeps its data here"}}));
}

// What is named after an id that no installed application has names only the folders that
// exist here: never the other platform's application folders.
TEST_F(LinuxDesktopAppsTest, LeftBehindEvidenceNamesOnlyThisSystemsFolders) {
    desktop.file(".config/org.gone.Tool/settings.ini");
    const OwnershipGraph graph = inventory().buildGraph();
    const auto orphan = graph.orphan(desktop.at(".config/org.gone.Tool"));
    ASSERT_TRUE(orphan);
    const std::string detail = orphan->evidence.at(0).detail;
    EXPECT_TRUE(detail.starts_with("Named after the app id org.gone.Tool, and no installed app "
                                   "or helper with that id was found in " +
                                   desktop.userEntries()))
        << detail;
    for (const char* word : {"/Applications", "/System/", "bundle"}) {
        EXPECT_EQ(detail.find(word), std::string::npos) << word;
    }
    EXPECT_EQ(orphan->evidence.at(1).detail.find("bundle"), std::string::npos);
}

// A running process is named by the application it belongs to, as the person knows it.
TEST_F(LinuxDesktopAppsTest, ProcessesAreNamedByTheirApplications) {
    const auto apps = inventory().installedApps();
    const std::pair<const char*, const char*> cases[] = {
        {"chrome", "Google Chrome"},        // beside Chrome's launcher
        {"google-chrome", "Google Chrome"}, // the launcher itself
        {"googleearth-bin", "Google Earth Pro"},
        {"firefox-esr", "Firefox ESR"}, // in Firefox ESR's folder of /usr/lib
        {"ollama", "ollama"},           // no application is known for it
    };
    for (const auto& [process, name] : cases) {
        EXPECT_EQ(applicationNameOfProgram(apps, process), name) << process;
    }
}

} // namespace
} // namespace orvane
