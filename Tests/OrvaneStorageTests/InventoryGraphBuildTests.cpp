/*
 * Lays out home folders in a temporary place, builds an ownership graph over them and checks which
 * application each item is given to, how firmly and on what evidence, and which items are left as
 * orphans. Applications are either passed to buildGraph() as a list or, when it is called without
 * one, found through desktop entries. The folders have to exist before that call, as the graph is
 * its finished result. Most checks then go through claims(), which turns the items at one path
 * into short texts, and orphanPaths(), which does the same for orphans.
 */
#include "InventoryTestSupport.hpp"
#include "OrvaneStorage/Inventory/AppInventory.hpp"
#include "Platform/DesktopApplicationIndex.hpp"
#include "Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::app;
using testing::list;
using testing::text;
using testing::writePlist;
using testing::writeText;

// A home folder with a library of the Parts' shape and the Linux places beside it.
class OwnershipGraphBuild : public ::testing::Test {
protected:
    // Both switches change what is read and not how it is judged. The member functions are const,
    // so one test can build two graphs over the same folders and compare them.
    AppInventory inventory(bool readContainerMetadata = false,
                           bool withSystemLibrary = true) const {
        AppInventory::Options options;
        options.applicationDirectories =
            std::vector<AppInventory::ApplicationDirectory>{{root / "Applications", false}};
        // An empty list is not the same as no list: left unset, the option would bring in the
        // default entry folders, and with them those of the machine running the test.
        options.desktopEntryDirectories = std::vector<std::string>{};
        options.userLibrary = library.string();
        options.systemLibrary =
            withSystemLibrary ? std::optional<std::string>(root / "SystemLibrary") : std::nullopt;
        options.readContainerMetadata = readContainerMetadata;
        return AppInventory(home.string(), options);
    }

    void make(const fs::path& path) const { fs::create_directories(path); }

    // "relation confidence kind detail" of every item of `bundleID` at `path`.
    std::vector<std::string> claims(const OwnershipGraph& graph, const std::string& bundleID,
                                    const fs::path& path) const {
        std::vector<std::string> result;
        // An application that owns nothing is absent from the map, and the result is then empty,
        // so a test can check for the lack of a claim with empty(). A test that uses at(0) on the
        // result gets an exception if the claim is missing.
        const auto found = graph.owned.find(bundleID);
        if (found == graph.owned.end()) {
            return result;
        }
        for (const auto& item : found->second) {
            // Paths are compared as text, so the spelling must match exactly. That is why root is
            // made canonical below.
            if (item.path == path.string()) {
                std::string shared;
                for (const auto& other : item.sharedWith) {
                    shared += " +" + other;
                }
                // Only the first piece of evidence goes into the text. Other owners follow as "
                // +id", so an item of com.acme.a shared with com.acme.b ends in " +com.acme.b".
                result.push_back(std::string(rawValue(item.relation)) + " " +
                                 std::string(rawValue(item.confidence)) + " " +
                                 item.evidence.at(0).kind + " " + item.evidence.at(0).detail +
                                 shared);
            }
        }
        return result;
    }

    std::vector<std::string> orphanPaths(const OwnershipGraph& graph) const {
        std::vector<std::string> result;
        for (const auto& orphan : graph.orphans) {
            // Cuts off the home folder and the slash after it, so the orphan must lie below home.
            // With the home /tmp/x/home, 11 characters long, the text starts at position 12, as in
            // Library/Caches/com.gone.app.
            result.push_back(orphan.path.substr(home.string().size() + 1) + " " +
                             std::string(rawValue(orphan.relation)));
        }
        return result;
    }

    testing::TemporaryFolder temporary;
    // Declared after the temporary folder, since it is initialised from it, and before home and
    // library, which are built from it. Without canonical(), a temporary folder reached through a
    // link could give paths that differ from those in the graph.
    const fs::path root = fs::canonical(temporary.path());
    const fs::path home = root / "home";
    const fs::path library = home / "Library";
};

TEST_F(OwnershipGraphBuild, LibraryEntriesAreClaimedByIdentifierChildNameAndMaker) {
    // The list is built to collide: com.acme is an id and also the start of com.acme.Paint, three
    // names begin with Acme, and two applications share both the name Notes and the last part of
    // their ids.
    const std::vector<InstalledApp> apps{
        app("com.acme.Paint", "Acme Paint"),
        app("com.acme", "Acme Base"),
        app("com.other.draw", "Acme Draw"),
        app("org.x.notes", "Notes"),
        app("org.y.notes", "Notes", "/Applications/Notes2.app"),
        app("net.lutris.Lutris", "Lutris"),
    };
    make(library / "Saved Application State/com.acme.Paint.savedState");
    // Identifiers are compared without regard to case, while the evidence quotes the folder's own
    // spelling, com.ACME.paint.
    make(library / "Caches/com.ACME.paint");
    // The .plist ending is cut off before the comparison, which leaves com.acme.paint.helper, a
    // child of com.acme.Paint.
    writeText(library / "Preferences/com.acme.paint.helper.plist", "x");
    make(library / "Application Support/Acme");
    // Two ids end in notes, so the last part does not settle the owner and only the weak match by
    // name is left. The folder lutris below fits a single id and gets high confidence.
    make(library / "Application Support/notes");
    make(library / "Application Support/lutris");
    // Starting with com.acme.paint is not enough to be its child, because a dot has to follow. The
    // next identifier that fits is com.acme.
    make(library / "Caches/com.acme.paintpro");
    make(library / "Caches/com.gone.app");
    make(library / "Caches/com.apple.anything");
    make(library / "Caches/.DS_Store");
    make(root / "Applications");
    writeText(library / "Preferences/com.gone.app.plist", "x");
    const auto graph = inventory().buildGraph(apps);

    EXPECT_EQ(claims(graph, "com.acme.Paint",
                     library / "Saved Application State/com.acme.Paint.savedState"),
              std::vector<std::string>{"savedState high bundle-id Folder name equals the app id "
                                       "of Acme Paint (com.acme.Paint)"});
    EXPECT_EQ(claims(graph, "com.acme.Paint", library / "Caches/com.ACME.paint"),
              std::vector<std::string>{"caches high bundle-id Folder name equals the app id of "
                                       "Acme Paint (com.ACME.paint)"});
    EXPECT_EQ(
        claims(graph, "com.acme.Paint", library / "Preferences/com.acme.paint.helper.plist"),
        std::vector<std::string>{"preferences high bundle-id Identifier com.acme.paint.helper "
                                 "is a child of com.acme.Paint (Acme Paint)"});
    // The child step takes the longest identifier: com.acme.paint, not com.acme.
    EXPECT_EQ(claims(graph, "com.acme", library / "Caches/com.acme.paintpro"),
              std::vector<std::string>{"caches high bundle-id Identifier com.acme.paintpro is a "
                                       "child of com.acme (Acme Base)"});
    EXPECT_EQ(
        claims(graph, "com.acme.Paint", library / "Application Support/Acme"),
        std::vector<std::string>{"applicationSupport medium vendor-name \u201cAcme\u201d is the "
                                 "maker's folder of Acme Paint, Acme Base, Acme Draw +com.acme "
                                 "+com.other.draw"});
    // A shared item is stored under each of its owners and lists the others, so asking for
    // org.y.notes shows org.x.notes as the partner.
    EXPECT_EQ(claims(graph, "org.y.notes", library / "Application Support/notes"),
              std::vector<std::string>{"applicationSupport low name-similarity Folder name equals "
                                       "the app name \u201cNotes\u201d; names are not unique, so "
                                       "this is a weak link +org.x.notes"});
    // A folder named as the last part of one application's id is that application's.
    EXPECT_EQ(claims(graph, "net.lutris.Lutris", library / "Application Support/lutris"),
              std::vector<std::string>{"applicationSupport high bundle-id Folder name equals the "
                                       "last part of the app id of Lutris (net.lutris.Lutris)"});
    // Of the entries without an owner, only the cache folder is reported. The preference file of
    // the same missing id, the com.apple folder and .DS_Store must all stay out of the list.
    EXPECT_EQ(orphanPaths(graph), std::vector<std::string>{"Library/Caches/com.gone.app caches"});
    ASSERT_EQ(graph.orphans[0].evidence.size(), 2u);
    EXPECT_EQ(graph.orphans[0].evidence[0].detail,
              "Named after the app id com.gone.app, and no installed app or helper with that id "
              "was found in " +
                  (root / "Applications").string());
    EXPECT_EQ(graph.orphans[0].evidence[1].kind, "caution");
    EXPECT_EQ(graph.apps, apps);
}

TEST_F(OwnershipGraphBuild, MakerFolderNamesThreeAndCountsTheRest) {
    std::vector<InstalledApp> apps;
    for (const char* name : {"Acme One", "Acme Two", "Acme Three", "Acme Four", "Acme Five"}) {
        // The id takes the size of the list before the new element is added, so the five ids run
        // from com.x.0 to com.x.4.
        apps.push_back(app("com.x." + std::to_string(apps.size()), name));
    }
    make(library / "Logs/Acme");
    const auto graph = inventory().buildGraph(apps);
    const auto& item = graph.owned.at("com.x.0").front();
    // Five applications share the folder: the text names the first three and counts 5 - 3 = 2
    // more. The shortening is in the text alone, since sharedWith still holds the four other
    // owners.
    EXPECT_EQ(
        item.evidence[0].detail,
        "\u201cAcme\u201d is the maker's folder of Acme One, Acme Two, Acme Three and 2 more");
    EXPECT_EQ(item.sharedWith.size(), 4u);
    EXPECT_EQ(item.evidence[0].source, "/Applications/Acme One.app");
}

TEST_F(OwnershipGraphBuild, GroupContainersByGroupTeamOrAsOrphans) {
    // The last two arguments are the signing team and the declared app groups. Two applications
    // share a team and declare the same group in different case, while the third is alone in its
    // team and declares none.
    const std::vector<InstalledApp> apps{
        app("com.acme.a", "A", "", {}, "ABCDE12345", {"group.com.acme.shared"}),
        app("com.acme.b", "B", "", {}, "ABCDE12345", {"GROUP.com.acme.shared"}),
        app("com.solo.c", "C", "", {}, "SOLO123456", {}),
    };
    const fs::path groups = library / "Group Containers";
    for (const char* name :
         {"group.com.acme.shared", "ABCDE12345.com.acme.other", "abcde12345.com.acme.other",
          "SOLO123456.things", "group.com.gone.shared", "group.com.APPLE.notes", "Shared",
          ".hidden.group.x"}) {
        make(groups / name);
    }
    const auto graph = inventory().buildGraph(apps);
    EXPECT_EQ(claims(graph, "com.acme.b", groups / "group.com.acme.shared"),
              std::vector<std::string>{"groupContainer high entitlement App group "
                                       "group.com.acme.shared is declared in the entitlements of "
                                       "A, B +com.acme.a"});
    // A team with several applications cannot tell which of them made the container, so the
    // confidence is low. For SOLO123456, with one application, it is medium.
    EXPECT_EQ(claims(graph, "com.acme.a", groups / "ABCDE12345.com.acme.other"),
              std::vector<std::string>{"groupContainer low team-id Group prefix ABCDE12345 is the "
                                       "signing team of A, B; the container may be shared by all "
                                       "of them +com.acme.b"});
    EXPECT_EQ(
        claims(graph, "com.solo.c", groups / "SOLO123456.things"),
        std::vector<std::string>{
            "groupContainer medium team-id Group prefix SOLO123456 is the signing team of C"});
    // A lower-case prefix is no signing team, and the name is no identifier either.
    EXPECT_TRUE(claims(graph, "com.acme.a", groups / "abcde12345.com.acme.other").empty());
    // Four folders have no owner besides this one, and none is an orphan: the lower-case team
    // prefix, the APPLE group, whose case does not matter, the plain name Shared and the hidden
    // folder.
    EXPECT_EQ(
        orphanPaths(graph),
        std::vector<std::string>{"Library/Group Containers/group.com.gone.shared groupContainer"});
    EXPECT_EQ(graph.orphans.at(0).evidence.at(0).detail,
              "No installed app declares app group group.com.gone.shared or is signed by its team "
              "prefix");
}

TEST_F(OwnershipGraphBuild, LaunchJobsByProgramAssociatedIdentifiersAndLabel) {
    const std::vector<InstalledApp> apps{
        app("com.acme.paint", "Paint", (root / "Applications/Paint.app").string()),
        app("com.other.app", "Other"),
        app("com.third.app", "Third"),
    };
    const fs::path agents = library / "LaunchAgents";
    // The two signs disagree here: the label starts with com.other.app, but the program lies
    // inside Paint.app. The program decides, so the job is Paint's.
    writePlist(agents / "a.plist",
               {text("Label", "com.other.app.job"),
                list("ProgramArguments",
                     {(root / "Applications/Paint.app/Contents/MacOS/agent").string(), "-x"})});
    // The program belongs to nobody, so the declared identifiers are tried in their order.
    // com.unknown is not installed and is passed over; the next one matches Third, and
    // com.other.app is not added as a second owner.
    writePlist(agents / "b.plist", {text("Label", "b"), text("Program", "/usr/bin/elsewhere"),
                                    list("AssociatedBundleIdentifiers",
                                         {"com.unknown", "COM.THIRD.APP", "com.other.app"})});
    // Without a Label the file name less its .plist ending serves as one, here
    // com.acme.paint.updater. A label alone is weaker evidence than a program path, hence the
    // medium confidence.
    writePlist(agents / "com.acme.paint.updater.plist", {text("Program", "/opt/updater")});
    // A job that fits no application is given to nobody and is not an orphan either, as the check
    // for empty orphans below shows. The same holds for the text file and the unreadable list
    // after it.
    writePlist(agents / "nothing.plist", {text("Label", "org.nobody.job")});
    writeText(agents / "notes.txt", "ignored");
    writeText(agents / "broken.plist", "not a plist");
    writePlist(root / "SystemLibrary/LaunchDaemons/com.other.app.daemon.plist",
               {text("Program", "/x")});
    // The Linux places: a user unit and an autostart entry.
    writeText(home / ".config/systemd/user/com.third.app.sync.service",
              "[Service]\nExecStart=-/usr/bin/third --sync\n");
    writeText(home / ".config/autostart/com.acme.paint.desktop",
              "[Desktop Entry]\nType=Application\nName=Paint helper\nExec=paint --tray\n");

    const auto graph = inventory().buildGraph(apps);
    EXPECT_EQ(
        claims(graph, "com.acme.paint", agents / "a.plist"),
        std::vector<std::string>{"launchAgent high launchd Job com.other.app.job runs " +
                                 (root / "Applications/Paint.app/Contents/MacOS/agent").string() +
                                 ", which is inside Paint.app"});
    EXPECT_EQ(claims(graph, "com.third.app", agents / "b.plist"),
              std::vector<std::string>{
                  "launchAgent high launchd Job b declares AssociatedBundleIdentifiers of Third"});
    EXPECT_EQ(
        claims(graph, "com.acme.paint", agents / "com.acme.paint.updater.plist"),
        std::vector<std::string>{"launchAgent medium launchd Job label com.acme.paint.updater "
                                 "starts with the app id of Paint; the program "
                                 "path does not confirm it"});
    // The first 21 characters cover the relation, the confidence and one letter of the kind, which
    // leaves the wording of the evidence open.
    EXPECT_EQ(claims(graph, "com.other.app",
                     root / "SystemLibrary/LaunchDaemons/com.other.app.daemon.plist")
                  .at(0)
                  .substr(0, 21),
              "launchDaemon medium l");
    EXPECT_EQ(
        claims(graph, "com.third.app", home / ".config/systemd/user/com.third.app.sync.service")
            .size(),
        1u);
    EXPECT_EQ(
        claims(graph, "com.acme.paint", home / ".config/autostart/com.acme.paint.desktop").size(),
        1u);
    EXPECT_TRUE(graph.orphans.empty());

    // With the system library unset, the same files on disk give no claim for the daemon, so its
    // folder is read only when the option names it.
    const auto withoutSystem = inventory(false, false).buildGraph(apps);
    EXPECT_TRUE(claims(withoutSystem, "com.other.app",
                       root / "SystemLibrary/LaunchDaemons/com.other.app.daemon.plist")
                    .empty());
}

TEST_F(OwnershipGraphBuild, ContainersByMetadataOnlyWhenAsked) {
    const std::vector<InstalledApp> apps{app("com.example.sandboxed", "Sandboxed")};
    // The folder name A1B2-C3 says nothing about its owner, so the identifier inside the metadata
    // file is the sole link to the application. The second graph leaves that file unread and
    // therefore owns nothing.
    writePlist(library / "Containers/A1B2-C3/.com.apple.containermanagerd.metadata.plist",
               {text("MCMMetadataIdentifier", "com.example.sandboxed")});
    const auto withMetadata = inventory(true).buildGraph(apps);
    EXPECT_EQ(claims(withMetadata, "com.example.sandboxed", library / "Containers/A1B2-C3"),
              std::vector<std::string>{"container high container-metadata Container metadata "
                                       "names com.example.sandboxed, which is Sandboxed"});
    EXPECT_TRUE(inventory(false).buildGraph(apps).owned.empty());
}

// The Linux places: a packaged, a flatpak and a user-installed application with their data
// under .config, .cache, .local/share and .var/app.
TEST_F(OwnershipGraphBuild, DesktopApplicationsOwnTheirDataInTheLinuxPlaces) {
    const fs::path share = root / "share/applications";
    writeText(share / "org.gnome.Builder.desktop",
              "[Desktop Entry]\nType=Application\nName=Builder\nExec=/usr/bin/gnome-builder\n");
    writeText(share / "com.example.Flat.desktop",
              "[Desktop Entry]\nType=Application\nName=Flat\nExec=flatpak run "
              "com.example.Flat\nX-Flatpak=com.example.Flat\n");
    writeText(home / ".local/share/applications/mytool.desktop",
              "[Desktop Entry]\nType=Application\nName=MyTool\nExec=mytool\n");
    make(home / ".config/org.gnome.Builder");
    make(home / ".cache/mytool");
    make(home / ".local/share/MyTool");
    make(home / ".var/app/com.example.Flat");
    // Data of this id is put in two places, and no entry has the id. Both folders must come out as
    // separate orphans, each with the relation of its place.
    make(home / ".var/app/org.removed.App");
    make(home / ".cache/org.removed.App");

    AppInventory::Options options;
    options.applicationDirectories = std::vector<AppInventory::ApplicationDirectory>{};
    options.desktopEntryDirectories =
        std::vector<std::string>{share.string(), (home / ".local/share/applications").string()};
    options.systemLibrary = std::nullopt;
    const AppInventory inventory(home.string(), options);
    // Called without a list, so the applications come from the three desktop entries above, and
    // their ids from the entries' file names.
    const auto graph = inventory.buildGraph();
    ASSERT_EQ(graph.apps.size(), 3u);
    EXPECT_EQ(claims(graph, "org.gnome.Builder", home / ".config/org.gnome.Builder").size(), 1u);
    EXPECT_EQ(claims(graph, "mytool", home / ".cache/mytool").at(0).substr(0, 18),
              "caches high bundle");
    EXPECT_EQ(claims(graph, "mytool", home / ".local/share/MyTool").size(), 1u);
    EXPECT_EQ(
        claims(graph, "com.example.Flat", home / ".var/app/com.example.Flat").at(0).substr(0, 14),
        "container high");
    EXPECT_EQ(orphanPaths(graph), (std::vector<std::string>{".cache/org.removed.App caches",
                                                            ".var/app/org.removed.App container"}));
    // The evidence for an orphan has to name the folders that were searched, and without bundle
    // folders these are the desktop-entry folders.
    EXPECT_NE(graph.orphans[0].evidence[0].detail.find(share.string()), std::string::npos);
}

// Without options an inventory reads this system's places: no bundle folders, no library of
// bundle shape, and the desktop-entry folders of the place map, the home's own among them. A
// folder of the other platform's shape in the home is nobody's and left behind by no one.
TEST_F(OwnershipGraphBuild, TheDefaultsAreThisSystemsPlaces) {
    // This object is asked only for its settings. The graph below uses narrower options, because
    // the default folders include the system's and would bring in whatever is installed on the
    // machine.
    const AppInventory defaults(home.string());
    EXPECT_TRUE(defaults.applicationDirectories().empty());
    EXPECT_EQ(defaults.userLibrary(), std::nullopt);
    EXPECT_EQ(defaults.desktopEntryDirectories(),
              platform::desktopEntryFolders(platform::PlaceMap::forHome(home.string())));
    EXPECT_NE(std::find(defaults.desktopEntryDirectories().begin(),
                        defaults.desktopEntryDirectories().end(),
                        (home / ".local/share/applications").string()),
              defaults.desktopEntryDirectories().end());

    writeText(home / ".local/share/applications/mytool.desktop",
              "[Desktop Entry]\nType=Application\nName=MyTool\nExec=mytool\n");
    // Three of these have the bundle library's shape and two are Linux places. userLibrary stays
    // unset below, so only .config/mytool gets an owner and only .cache/com.gone.app becomes an
    // orphan.
    for (const char* folder : {"Library/Application Support/mytool", "Library/Caches/com.gone.app",
                               "Library/Group Containers/group.com.gone.shared", ".config/mytool",
                               ".cache/com.gone.app"}) {
        make(home / folder);
    }
    writePlist(home / "Library/LaunchAgents/com.gone.app.agent.plist",
               {text("Label", "com.gone.app.agent"), text("Program", "/gone/app")});
    AppInventory::Options options;
    options.desktopEntryDirectories =
        std::vector<std::string>{(home / ".local/share/applications").string()};
    options.systemLibrary = std::nullopt;
    const auto graph = AppInventory(home.string(), options).buildGraph();
    ASSERT_EQ(graph.apps.size(), 1u);
    EXPECT_EQ(claims(graph, "mytool", home / ".config/mytool").size(), 1u);
    EXPECT_TRUE(claims(graph, "mytool", home / "Library/Application Support/mytool").empty());
    EXPECT_EQ(orphanPaths(graph), std::vector<std::string>{".cache/com.gone.app caches"});
}

// A flatpak application of the user's own installation, as flatpak lays it out: the exported
// entry is a symbolic link through the "current" and "active" links into the deployed
// application. It is installed, so its data in .var/app is its own and not left behind.
TEST_F(OwnershipGraphBuild, ALinkedFlatpakEntryOfTheUserIsInstalledAndOwnsItsData) {
    const fs::path flatpak = home / ".local/share/flatpak";
    const fs::path deployed = flatpak / "app/org.example.Browser/x86_64/stable/0123abcd";
    writeText(deployed / "export/share/applications/org.example.Browser.desktop",
              "[Desktop Entry]\nType=Application\nName=Example Browser\n"
              "Exec=/usr/bin/flatpak run --branch=stable org.example.Browser\n"
              "X-Flatpak=org.example.Browser\n");
    // The link's text is relative to the folder that holds it, so it leads to x86_64/stable beside
    // it. The active link then leads on to 0123abcd in the same way.
    fs::create_directory_symlink("x86_64/stable", flatpak / "app/org.example.Browser/current");
    fs::create_directory_symlink("0123abcd",
                                 flatpak / "app/org.example.Browser/x86_64/stable/active");
    const fs::path exports = flatpak / "exports/share/applications";
    make(exports);
    // Three steps up from exports/share/applications reach the flatpak folder. From there the path
    // runs through both links, so resolving it takes three links in all before the entry's text is
    // found.
    fs::create_symlink("../../../app/org.example.Browser/current/active/export/share/"
                       "applications/org.example.Browser.desktop",
                       exports / "org.example.Browser.desktop");
    // An exported link that leads out of every place entries may come from is not followed.
    writeText(root / "elsewhere/org.example.Sneaky.desktop",
              "[Desktop Entry]\nType=Application\nName=Sneaky\nExec=/bin/true\n");
    fs::create_symlink(root / "elsewhere/org.example.Sneaky.desktop",
                       exports / "org.example.Sneaky.desktop");
    make(home / ".var/app/org.example.Browser/.mozilla");
    make(home / ".var/app/org.example.Sneaky");

    // The default entry folders of this home, which include the user's flatpak exports.
    AppInventory::Options options;
    // The entry folders are left unset, so entries of the machine running the test may be found
    // too. The checks below therefore ask for single ids and do not count applications or orphans.
    options.applicationDirectories = std::vector<AppInventory::ApplicationDirectory>{};
    options.systemLibrary = std::nullopt;
    const AppInventory inventory(home.string(), options);
    const auto graph = inventory.buildGraph();
    const auto browser = graph.app("org.example.Browser");
    ASSERT_TRUE(browser);
    EXPECT_EQ(browser->name, "Example Browser");
    // The application's path is that of the exported link and not of the deployed file it resolves
    // to.
    EXPECT_EQ(browser->path, (exports / "org.example.Browser.desktop").string());
    EXPECT_FALSE(graph.app("org.example.Sneaky"));

    const std::string data = (home / ".var/app/org.example.Browser").string();
    EXPECT_EQ(claims(graph, "org.example.Browser", data).at(0).substr(0, 14), "container high");
    EXPECT_FALSE(graph.orphan(data));
    // The link was not followed, so no application has this id and its data counts as left behind.
    // This shows the refusal from the other side.
    EXPECT_TRUE(graph.orphan((home / ".var/app/org.example.Sneaky").string()));
}

} // namespace
} // namespace orvane
