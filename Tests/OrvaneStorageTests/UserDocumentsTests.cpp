#include "OrvaneStorage/Content/UserDocuments.hpp"
#include "Support/LinuxDesktopHome.hpp"
#include "Support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

namespace orvane {
namespace {

using testing::LinuxDesktopHome;

// The user's own work inside applications' data folders, found by its names and the folders
// above it, and what a folder that holds only settings, or empty folders of that name, is.
TEST(UserDocuments, AFolderSaysWhatOfTheUsersWorkItHolds) {
    const testing::TemporaryFolder folder;
    LinuxDesktopHome desktop(folder.path() / "home", folder.path() / "system");
    struct Case {
        const char* folder;
        std::vector<const char*> files;
        // Where the first piece lies, below `folder`, and what it is; "" for none.
        const char* found;
        const char* what;
    };
    const Case cases[] = {
        {".local/share/gnucash",
         {"books/household.gnucash"},
         "books/household.gnucash",
         "your accounting books"},
        {".local/share/Anki2",
         {"User 1/collection.anki2", "prefs21.db"},
         "User 1/collection.anki2",
         "your flash cards"},
        {".local/share/krita",
         {"paintoppresets/ink.kpp", "kritadisplayrc"},
         "paintoppresets",
         "your own brush presets"},
        {".config/GIMP",
         {"2.10/plug-ins/mine.py", "2.10/gimprc"},
         "2.10/plug-ins",
         "your own plug-ins"},
        {".local/share/PrismLauncher",
         {"instances/1.20/.minecraft/saves/New World/level.dat", "libraries/lwjgl.jar"},
         "instances/1.20/.minecraft/saves",
         "your Minecraft worlds"},
        {".local/share/waydroid",
         {"data/media/0/DCIM/IMG_1.jpg", "waydroid.cfg"},
         "data",
         "the Android system's data: its messages, photos and apps"},
        // Settings alone, and folders of the same names elsewhere or empty, are no one's work.
        {".config/obs-studio", {"basic/profiles/Untitled/basic.ini", "scripts/x.lua"}, "", ""},
        {".local/share/notes", {"data/notes.db"}, "", ""},
    };
    for (const Case& c : cases) {
        for (const char* file : c.files) {
            desktop.file(std::string(c.folder) + "/" + file, 16);
        }
        const std::string path = desktop.at(c.folder);
        const auto work = UserDocuments::firstInside(path, 5000);
        if (std::string_view(c.found).empty()) {
            EXPECT_FALSE(work) << c.folder << ": " << work->path;
            continue;
        }
        ASSERT_TRUE(work) << c.folder;
        EXPECT_EQ(work->path, path + "/" + c.found);
        EXPECT_EQ(work->what, c.what) << c.folder;
        // The piece is its own work too, as a file or as the folder it is.
        const auto itself =
            UserDocuments::heldBy(work->path, std::filesystem::is_directory(work->path), 5000);
        ASSERT_TRUE(itself) << work->path;
        EXPECT_EQ(itself->what, c.what);
    }
    // GIMP's empty folders of the user's scripts hold nothing of the user's yet.
    std::filesystem::create_directories(desktop.at(".config/GIMP/3.0/scripts"));
    EXPECT_FALSE(UserDocuments::workFolder(desktop.at(".config/GIMP/3.0/scripts")));
}

} // namespace
} // namespace orvane
