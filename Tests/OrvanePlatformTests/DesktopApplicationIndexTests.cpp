/*
 * Builds desktop entries and programs in a temporary folder, reads them into an index and looks
 * applications up in it. A lookup takes the ids a process is recorded by and the path of its
 * executable; either can lead to the application. One test gets the ids from a made-up process
 * tree through ProcessTable, which joins the two parts. The fixture writes its files before it
 * reads the index, so files added later would not be seen.
 */
#include "Platform/DesktopApplicationIndex.hpp"
#include "Platform/ProcessTable.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

namespace fs = std::filesystem;

// The header comes first, so the body's lines fall into the [Desktop Entry] group and must not
// open it again.
void writeEntry(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "[Desktop Entry]\nType=Application\n" << body;
}

void writeProgram(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    // Files created by a stream have no execute permission, so it is added here to make this a
    // program that can be run.
    fs::permissions(path, fs::perms::owner_all);
}

// The applications of a user's entry folders: one that runs a program of its own folder, a
// flatpak, a snap, one run through an interpreter, a deleted one and one whose TryExec is
// gone; the first entry of an id counts.
class DesktopApplicationIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeProgram(programs / "editor" / "editor");
        writeProgram(programs / "editor" / "editor-helper");
        const auto user = root.path() / "user";
        const auto system = root.path() / "system";
        writeEntry(user / "org.example.Editor.desktop",
                   "Name=Editor\nIcon=accessories-text-editor\nExec=" +
                       (programs / "editor" / "editor").string() + " %F\n");
        // Shares its id with the user's Editor. The user folder is passed first to read, so this
        // entry must lose.
        writeEntry(system / "org.example.Editor.desktop", "Name=Shadowed\nExec=/bin/true\n");
        writeEntry(system / "org.example.Player.desktop",
                   "Name=Player\nIcon=org.example.Player\nX-Flatpak=org.example.Player\n"
                   "Exec=/usr/bin/flatpak run --branch=stable org.example.Player\n");
        // The id is made from the path below the entry folder, with a dash for the slash:
        // vendor/paint_paint.desktop becomes vendor-paint_paint.
        writeEntry(system / "vendor" / "paint_paint.desktop",
                   "Name=Paint\nX-SnapInstanceName=paint\nExec=/snap/bin/paint\n");
        writeEntry(system / "script.desktop", "Name=Script\nExec=python3 /opt/script/run.py\n");
        writeEntry(system / "gone.desktop", "Name=Gone\nHidden=true\nExec=/bin/true\n");
        writeEntry(system / "missing.desktop",
                   "Name=Missing\nTryExec=/nonexistent/program\nExec=/bin/true\n");
        index = DesktopApplicationIndex::read({user.string(), system.string()}, {});
    }

    // find gives null when nothing matches, shown here as "". No entry has an empty name, so the
    // two cannot be confused.
    std::string namesOf(const std::vector<std::string>& ids, const std::string& executable) {
        const auto* found = index.find(ids, executable);
        return found ? found->name : "";
    }

    testing::TemporaryFolder root;
    // Members are initialised in the order of their declaration, so root has to stay above this
    // line.
    const fs::path programs = root.path() / "opt";
    DesktopApplicationIndex index;
};

TEST_F(DesktopApplicationIndexTest, EntriesInstallTheApplicationsThatAreThere) {
    std::vector<std::string> ids;
    for (const auto& application : index.applications()) {
        ids.push_back(application.id);
    }
    // Of seven entry files four remain: the shadowed Editor, the hidden entry and the one with the
    // missing TryExec program drop out. The lookups by position below depend on this order by id.
    EXPECT_EQ(ids, (std::vector<std::string>{"org.example.Editor", "org.example.Player", "script",
                                             "vendor-paint_paint"}));
    const auto& editor = index.applications().front();
    EXPECT_EQ(editor.name, "Editor");
    EXPECT_EQ(editor.icon, "accessories-text-editor");
    EXPECT_EQ(editor.entryPath, (root.path() / "user" / "org.example.Editor.desktop").string());
    EXPECT_EQ(editor.program, (programs / "editor" / "editor").string());
    EXPECT_EQ(index.applications()[1].sandboxID, "org.example.Player");
}

TEST_F(DesktopApplicationIndexTest, AProcessIsFoundByItsRecordedIDsOrItsProgram) {
    const std::string editor = (programs / "editor" / "editor").string();
    // An id that matches nothing does not end the search: the next id is tried, then the
    // executable. "paint" matches the snap's instance name, not the entry's id. The script entry
    // starts with python3, yet the interpreter's path gives no application, or every Python
    // process would pass for Script.
    const struct {
        std::vector<std::string> ids;
        std::string executable;
        const char* application;
    } cases[] = {
        {{"org.example.player"}, "/app/bin/player", "Player"}, // its flatpak, any case
        {{"gnome-org.example.Editor", "org.example.Editor"}, "/usr/bin/x", "Editor"},
        {{"paint"}, "/snap/paint/12/usr/bin/paint", "Paint"},             // its snap
        {{}, editor, "Editor"},                                           // its program
        {{}, (programs / "editor" / "editor-helper").string(), "Editor"}, // its folder
        {{"org.example.Unknown"}, editor, "Editor"},
        {{}, "/usr/bin/python3", ""}, // an interpreter is nobody's program
        {{}, "/usr/bin/flatpak", ""}, // nor is a sandbox's launcher
        {{}, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(namesOf(c.ids, c.executable), c.application) << c.executable;
    }
}

// The ids a process is recorded by, read from a process tree: a flatpak's record in its root
// and the systemd scope its launcher started it in.
TEST_F(DesktopApplicationIndexTest, TheRecordsOfAProcessTreeNameItsApplication) {
    testing::TemporaryFolder proc;
    fs::create_directories(proc.path() / "40" / "root");
    std::ofstream(proc.path() / "40" / "root" / ".flatpak-info")
        << "[Application]\nname=org.example.Player\nruntime=runtime/x\n";
    std::ofstream(proc.path() / "40" / "cgroup")
        << "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
           "app-flatpak-org.example.Player-4242.scope\n";
    fs::create_directories(proc.path() / "41");
    // Between "app-" and the number stands gnome-org.example.Editor, which is no entry's id. The
    // Editor is found only if the id is also tried without the desktop's prefix.
    std::ofstream(proc.path() / "41" / "cgroup")
        << "0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
           "app-gnome-org.example.Editor-3311.scope\n";
    fs::create_directories(proc.path() / "42");
    std::ofstream(proc.path() / "42" / "cgroup")
        << "0::/user.slice/user-1000.slice/session-2.scope\n";

    // The table reads this folder in place of /proc. The lookups below pass no executable, so the
    // recorded ids alone decide; 42 has only a session scope, which names no application.
    const ProcessTable table(proc.path().string());
    EXPECT_EQ(namesOf(table.applicationIDs(40), ""), "Player");
    EXPECT_EQ(namesOf(table.applicationIDs(41), ""), "Editor");
    EXPECT_EQ(namesOf(table.applicationIDs(42), ""), "");
}

TEST(DesktopEntryFolders, TheUsersOwnComeFirstThenFlatpaksThenTheSystems) {
    const auto folders = desktopEntryFolders(PlaceMap::forHome("/home/me"));
    // front and back need at least one element, so an empty list has to stop the test here.
    ASSERT_FALSE(folders.empty());
    EXPECT_EQ(folders.front(), "/home/me/.local/share/applications");
    EXPECT_EQ(folders.back().find("/home/me"), std::string::npos);
    for (const auto& folder : folders) {
        EXPECT_TRUE(folder.ends_with("/applications")) << folder;
    }
}

} // namespace
} // namespace orvane::platform
