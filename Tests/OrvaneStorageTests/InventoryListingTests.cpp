/*
 * Builds application folders and desktop entries in a temporary tree and checks what the inventory
 * lists from them. The fixture points an AppInventory at that tree with fixed signatures, so
 * results do not depend on what the machine has installed. Bundles are tested first for where they
 * are searched and in which order, then for what is read out of one of them. Desktop entries
 * follow: which ones count as installed, which identifier they get, and which program their
 * command line starts.
 */
#include "InventoryTestSupport.hpp"
#include "OrvaneStorage/Inventory/AppInventory.hpp"
#include "Platform/DesktopEntry.hpp"
#include "Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;
using testing::list;
using testing::text;
using testing::writeBundle;
using testing::writePlist;
using testing::writeText;

// Signatures as a test decides them.
class FixedSignatures final : public SignatureReader {
public:
    // Gives the same valid answer for any path and puts the path itself in the third field, so a
    // test needs no real signed bundle.
    SignatureInfo signature(const std::string& path) const override {
        return SignatureInfo{SignatureStatus::valid, "ABCDE12345", path, {"group.x"}};
    }
};

class AppInventoryListing : public ::testing::Test {
protected:
    AppInventory inventory(bool examineSignatures = false) const {
        AppInventory::Options options;
        // The list is awkward on purpose: Utilities lies inside Applications, Missing is never
        // created, and Applications comes twice. None of this may cause an error or a duplicate in
        // the listing. The flag marks a system folder and ends up in isSystem.
        options.applicationDirectories = std::vector<AppInventory::ApplicationDirectory>{
            {root / "Applications", false}, {root / "Applications/Utilities", false},
            {root / "Missing", false},      {root / "Applications", false},
            {root / "System", true},
        };
        options.examineSignatures = examineSignatures;
        // The reader is supplied even when examination is off, so an untouched signature shows
        // that the option was obeyed and not that a reader was lacking.
        options.signatures = std::make_shared<FixedSignatures>();
        options.desktopEntryDirectories = std::vector<std::string>{root / "share/applications"};
        return AppInventory(root / "home", options);
    }

    std::vector<std::string> listedPaths(const AppInventory& inventory) const {
        std::vector<std::string> paths;
        for (const auto& app : inventory.installedApps()) {
            // Cuts off the root and the separator after it. This works only while listed paths
            // begin with the root exactly as spelled here.
            paths.push_back(app.path.substr(root.string().size() + 1));
        }
        return paths;
    }

    // The folder must be declared before root, since members are initialized in declaration order
    // and root is computed from it. The canonical form resolves links in the temporary path, which
    // keeps expected paths equal to reported ones.
    testing::TemporaryFolder temporary;
    const fs::path root = fs::canonical(temporary.path());
};

TEST_F(AppInventoryListing, ListsFoldersInOrderWithNestedBundlesTwoLevelsDown) {
    const fs::path apps = root / "Applications";
    writeBundle(apps / "Zeta.app", "com.zeta");
    writeBundle(apps / "Alpha.app", "com.alpha");
    writeBundle(apps / "Utilities/Tool.app", "com.tool");
    // Vendor/Suite is two folders down and still searched; More, on the next line, is a third
    // level and is not.
    writeBundle(apps / "Vendor/Suite/Deep.app", "com.deep");
    writeBundle(apps / "Vendor/Suite/More/TooDeep.app", "com.toodeep");
    writeBundle(apps / "Vendor/Near.app", "com.near");
    // A folder with a dot in its name is not entered at this second level, although Dot.Top
    // directly under Applications is.
    writeBundle(apps / "Vendor/Dotted.Folder/Hidden.app", "com.dotted");
    writeBundle(apps / "Dot.Top/Found.app", "com.dot.top");
    writeBundle(apps / ".Hidden/Secret.app", "com.secret");
    writeBundle(apps / "Copy.app", "com.alpha"); // same identifier, other path
    writeBundle(root / "System/Sys.app", "com.sys");
    // A system folder is listed at its top level only, so this bundle stays out while Sys.app is
    // found.
    writeBundle(root / "System/Sub/Nested.app", "com.sys.nested");
    // A bundle without a usable identifier is not listed, whether the key is absent, empty or not
    // text.
    writePlist(apps / "NoID.app/Contents/Info.plist", {text("CFBundleName", "x")});
    writePlist(apps / "EmptyID.app/Contents/Info.plist", {text("CFBundleIdentifier", "")});
    writePlist(apps / "ListID.app/Contents/Info.plist", {list("CFBundleIdentifier", {"a.b.c"})});
    // The first candidate that parses decides, even without an identifier.
    writePlist(apps / "Shadowed.app/Contents/Info.plist", {text("CFBundleName", "x")});
    writeBundle(apps / "Shadowed.app/Resources", "com.shadowed");
    // Found through the second candidate.
    writePlist(apps / "Flat.app/Info.plist", {text("CFBundleIdentifier", "com.flat")});

    // Within a folder its own bundles come first, sorted by name, and those of its subfolders
    // follow. Tool.app comes after everything in Vendor because Utilities is left to its own entry
    // in the directory list. Copy.app stays beside Alpha.app, since a repeated identifier does not
    // make two paths one application.
    EXPECT_EQ(listedPaths(inventory()),
              (std::vector<std::string>{
                  "Applications/Alpha.app", "Applications/Copy.app", "Applications/Flat.app",
                  "Applications/Zeta.app", "Applications/Dot.Top/Found.app",
                  "Applications/Vendor/Near.app", "Applications/Vendor/Suite/Deep.app",
                  "Applications/Utilities/Tool.app", "System/Sys.app"}));
    const auto listed = inventory().installedApps();
    EXPECT_TRUE(listed.back().isSystem);
    EXPECT_FALSE(listed.front().isSystem);
}

TEST_F(AppInventoryListing, ReadsNamesVersionsComponentsAndSignatures) {
    const fs::path bundle = root / "Applications/Notes.app";
    // The display name is present but empty, and the version key holds a list where text is
    // expected; both are checked below.
    writePlist(bundle / "Contents/Info.plist",
               {text("CFBundleIdentifier", "com.example.notes"), text("CFBundleDisplayName", ""),
                text("CFBundleName", "Ignored"), text("CFBundleShortVersionString", "2.1"),
                list("CFBundleVersion", {"not text"})});
    writeBundle(bundle / "Contents/Library/LoginItems/Login.app", "com.example.notes.login");
    writeBundle(bundle / "Contents/XPCServices/Fetch.xpc", "com.example.notes.fetch");
    // A leading dot does not hide a bundle in Helpers, unlike the plain file .hidden in
    // LaunchServices further down.
    writeBundle(bundle / "Contents/Helpers/.Hidden.app", "com.example.notes.hidden");
    writeBundle(bundle / "Contents/PlugIns/Share.appex", "com.example.notes.share");
    // Only the .appex beside it counts as a plugin; this extension is ignored.
    writeBundle(bundle / "Contents/PlugIns/NotAPlugin.bundle", "com.example.notes.no");
    writeBundle(bundle / "Contents/Frameworks/Render.app", "com.example.notes.render");
    writeText(bundle / "Contents/Library/LaunchServices/com.example.tool", "binary");
    writeText(bundle / "Contents/Library/LaunchServices/.hidden", "binary");
    // A nested application without a property list is still a component, just one without an
    // identifier.
    writeText(bundle / "Contents/Resources/Plain.app/readme", "no plist");
    writePlist(root / "Applications/Plain.app/Contents/Info.plist",
               {text("CFBundleIdentifier", "com.plain")});

    const auto notes = inventory(true).readApp(bundle.string(), false);
    ASSERT_TRUE(notes);
    // An empty display name is taken as it stands and does not fall through to CFBundleName.
    EXPECT_EQ(notes->name, "");
    EXPECT_EQ(notes->version, "2.1");
    EXPECT_EQ(notes->build, std::nullopt);
    std::vector<std::string> components;
    for (const auto& component : notes->components) {
        components.push_back(component.kind + " " + component.name + " " +
                             component.bundleID.value_or("-"));
    }
    // Components follow the order in which the bundle's subfolders are searched, not the alphabet.
    // A launch service takes its identifier from the whole file name and its name from the part
    // before the last dot, so com.example.tool is named com.example.
    EXPECT_EQ(components,
              (std::vector<std::string>{
                  "login-item Login com.example.notes.login", "xpc Fetch com.example.notes.fetch",
                  "helper .Hidden com.example.notes.hidden", "plugin Share com.example.notes.share",
                  "framework-helper Render com.example.notes.render",
                  "helper com.example com.example.tool", "helper Plain -"}));
    // The application's own identifier plus six from the seven components, as Plain has none.
    EXPECT_EQ(notes->allBundleIDs().size(), 7u);
    EXPECT_EQ(notes->signature.teamID, "ABCDE12345");

    // With no name keys in the property list, the name comes from the bundle's folder without its
    // extension. The second argument is passed on as isSystem.
    const auto plain = inventory(false).readApp((root / "Applications/Plain.app").string(), true);
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->name, "Plain");
    EXPECT_TRUE(plain->isSystem);
    // Examination is off, so the signature keeps its default value although a reader was supplied.
    EXPECT_EQ(plain->signature, SignatureInfo{});
    // The decoded copy has to match in full, including the absent build and the component without
    // an identifier.
    EXPECT_EQ(JSONValue::parse(JSONValue::from(*notes).serialized()).decode<InstalledApp>(),
              *notes);
}

TEST_F(AppInventoryListing, DesktopEntriesAreInstalledApplications) {
    const fs::path share = root / "share/applications";
    writeText(root / "bin/gedit", "#!/bin/sh\n");
    writeText(share / "org.gnome.gedit.desktop",
              "[Desktop Entry]\nType=Application\nName=Text Editor\nExec=" +
                  (root / "bin/gedit").string() + " %U\n");
    writeText(share / "com.example.Flat.desktop",
              "[Desktop Entry]\nType=Application\nName=Flat\n"
              "Exec=/usr/bin/flatpak run com.example.Flat\nX-Flatpak=com.example.Flat\n");
    writeText(share / "mytool.desktop",
              "[Desktop Entry]\nType=Application\nName=My Tool\nExec=mytool\n");
    // This entry and the next two are not listed: one is a link rather than an application, one is
    // marked hidden, and one has no entry group.
    writeText(share / "link.desktop", "[Desktop Entry]\nType=Link\nName=Web\nURL=http://x\n");
    writeText(share / "removed.desktop",
              "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
    writeText(share / "broken.desktop", "no group here\n");

    const auto apps = inventory().installedApps();
    std::vector<std::string> seen;
    for (const auto& app : apps) {
        seen.push_back(app.bundleID + " " + app.name);
    }
    // The identifier is the file name without its extension, and the list is sorted by it and not
    // by the displayed name.
    EXPECT_EQ(seen, (std::vector<std::string>{"com.example.Flat Flat", "mytool My Tool",
                                              "org.gnome.gedit Text Editor"}));
    // The absolute program from Exec becomes the component, without the %U placeholder. The
    // application's own path is the desktop file.
    ASSERT_EQ(apps[2].components.size(), 1u);
    EXPECT_EQ(apps[2].components[0].path, (root / "bin/gedit").string());
    EXPECT_EQ(apps[2].path, (share / "org.gnome.gedit.desktop").string());
}

// What decides whether an entry installs an application and under which identifier: its
// TryExec program, the subfolder it lies in, and the program behind `env`.
TEST_F(AppInventoryListing, TryExecSubfoldersAndEnvWrappedPrograms) {
    const fs::path share = root / "share/applications";
    writeText(root / "opt/tool/bin/prog", "#!/bin/sh\n");
    // TryExec asks for a program that can be run, so the file needs its execute permission as well
    // as its content.
    fs::permissions(root / "opt/tool/bin/prog", fs::perms::owner_all);
    writeText(share / "present.desktop",
              "[Desktop Entry]\nType=Application\nName=Present\nTryExec=" +
                  (root / "opt/tool/bin/prog").string() + "\nExec=env GDK_BACKEND=x11 -u LANG " +
                  (root / "opt/tool/bin/prog").string() + " %F\n");
    // The Exec program does not matter here: a TryExec path that leads nowhere is enough to leave
    // the entry out.
    writeText(share / "missing.desktop",
              "[Desktop Entry]\nType=Application\nName=Missing\nTryExec=" +
                  (root / "opt/gone/prog").string() + "\nExec=/bin/true\n");
    writeText(share / "unknown-command.desktop",
              "[Desktop Entry]\nType=Application\nName=Unknown\n"
              "TryExec=no-such-command-anywhere\nExec=no-such-command-anywhere\n");
    // The subfolder becomes part of the identifier, joined with a dash, which gives kde4-kate.
    // Without TryExec the entry counts even if no kate program exists.
    writeText(share / "kde4/kate.desktop",
              "[Desktop Entry]\nType=Application\nName=Kate\nExec=kate\n");
    // A link may lead into the link roots only.
    writeText(root / "flatpak/app/org.example.Linked.desktop",
              "[Desktop Entry]\nType=Application\nName=Linked\nExec=/bin/true\n");
    writeText(root / "outside/org.example.Out.desktop",
              "[Desktop Entry]\nType=Application\nName=Out\nExec=/bin/true\n");
    fs::create_symlink(root / "flatpak/app/org.example.Linked.desktop",
                       share / "org.example.Linked.desktop");
    fs::create_symlink(root / "outside/org.example.Out.desktop", share / "org.example.Out.desktop");
    // This link stays within the allowed root but leads to a folder, so its name alone must not
    // make it an entry.
    fs::create_symlink(root / "flatpak/app", share / "org.example.Folder.desktop");

    AppInventory::Options options;
    // An explicitly empty list keeps bundle folders out, so whatever is listed below comes from
    // desktop entries.
    options.applicationDirectories = std::vector<AppInventory::ApplicationDirectory>{};
    options.examineSignatures = false;
    options.desktopEntryDirectories = std::vector<std::string>{share};
    options.desktopEntryLinkRoots = std::vector<std::string>{root / "flatpak"};
    const auto apps = AppInventory(root / "home", options).installedApps();
    std::vector<std::string> seen;
    for (const auto& app : apps) {
        seen.push_back(app.bundleID + " " + app.name);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"kde4-kate Kate", "org.example.Linked Linked",
                                              "present Present"}));
    // The env command, its assignment and the -u option with its argument are skipped, so the
    // component is the real program and not env.
    ASSERT_EQ(apps[2].components.size(), 1u);
    EXPECT_EQ(apps[2].components[0].path, (root / "opt/tool/bin/prog").string());
}

TEST(DesktopEntryExec, TheProgramOfAnEnvWrappedLine) {
    // An option's own argument must not be taken for the program: -u swallows HOME and -C swallows
    // /tmp, while -i takes nothing. Quotes keep an assignment containing a space in one piece.
    const std::pair<const char*, const char*> cases[] = {
        {"/opt/app/prog %U", "/opt/app/prog"},
        {"env A=1 B=\"two words\" /opt/app/prog --flag", "/opt/app/prog"},
        {"/usr/bin/env -i -u HOME -C /tmp A=1 prog", "prog"},
        {"env", ""},
        {"env A=1", ""},
    };
    for (const auto& [line, program] : cases) {
        // A missing value and an empty program count as the same here, which is what the two lines
        // without a program expect.
        EXPECT_EQ(platform::execProgram(line).value_or(""), program) << line;
    }
}

} // namespace
} // namespace orvane
