#include "OrvaneStorage/Duplicates/Internal/ManagedPlaces.hpp"
#include "Support/EnvironmentVariable.hpp"
#include "Support/HomeVariable.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace orvane {
namespace {

using duplicates_detail::ManagedPlaces;

// A system root of its own: the base system's folders, /bin merged into /usr, and one
// package's files.
TEST(DuplicateManagedPlaces, FoldersAndPackageFilesAreManagedAndNothingBesideThem) {
    testing::TemporaryFolder root;
    std::filesystem::create_directories(root / "var/lib/dpkg/info");
    std::filesystem::create_directories(root / "usr/bin");
    std::filesystem::create_directory_symlink("usr/bin", root / "bin");
    std::filesystem::create_directories(root / "usr/lib64");
    std::filesystem::create_directory_symlink("usr/lib64", root / "lib64");
    std::ofstream(root / "var/lib/dpkg/info/base-files.list") << "/.\n/bin\n/etc\n/tmp\n/usr\n"
                                                                 "/usr/share\n/var\n";
    std::ofstream(root / "var/lib/dpkg/info/tool.list")
        << "/bin\n/bin/tool\n/usr\n/usr/share/tool\n/usr/share/tool/icon.png\n/tmp/tool.lock\n"
           "/opt/tool/data\n/lib64/tool.so\n";
    const ManagedPlaces managed({"/home/u/.local/share/Trash", "/media/u/Stick/.Trash-1000/"},
                                "/home/u", root.string());
    const std::vector<std::pair<std::string, bool>> cases{
        {"/home/u/.local/share/Trash/files/a.txt", true},
        {"/home/u/.local/share/Trashcan/a.txt", false},
        {"/home/u/.local/share/Trash", false},
        {"/media/u/Stick/.Trash-1000/files/a.txt", true},
        {"/media/u/Stick/.Trash-1001/files/a.txt", false},
        {"/usr/share/tool/icon.png", true},
        {"/usr/share/tool/copy of icon.png", false},
        {"/usr/bin/tool", true},
        {"/bin/tool", true},
        {"/usr/bin/other", false},
        {"/usr/lib64/tool.so", true},
        // Below no folder of the base system, or in a shared temporary one: never the
        // packages'.
        {"/opt/tool/data", false},
        {"/tmp/tool.lock", false},
        {"/home/u/Documents/a.txt", false},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(managed.contains(path), expected) << path;
    }
}

// Read from where the system names them: the home's trash and flatpak installation under
// $XDG_DATA_HOME, a volume's trash for this user, flatpak's and snapd's system stores and
// each snap's data in the home.
TEST(DuplicateManagedPlaces, ThisSystemsPlacesFollowTheHomeAndItsDataFolder) {
    testing::TemporaryFolder home;
    const std::string h = std::filesystem::canonical(home.path()).string();
    const testing::HomeVariable variable(h.c_str());
    const testing::EnvironmentVariable data("XDG_DATA_HOME", (h + "/data").c_str());
    const ManagedPlaces managed = ManagedPlaces::ofThisSystem();
    const std::string uid = std::to_string(::getuid());
    const std::vector<std::pair<std::string, bool>> cases{
        {h + "/data/Trash/files/a.txt", true},
        {h + "/data/flatpak/app/org.x/current/a.so", true},
        {h + "/.local/share/Trash/files/a.txt", false},
        {h + "/snap/thing/12/a.bin", true},
        {"/.Trash-" + uid + "/files/a.txt", true},
        {"/.Trash/" + uid + "/files/a.txt", true},
        {"/var/lib/flatpak/app/org.x/current/a.so", true},
        {"/snap/thing/12/a.bin", true},
        {h + "/Documents/a.txt", false},
    };
    for (const auto& [path, expected] : cases) {
        EXPECT_EQ(managed.contains(path), expected) << path;
    }
}

} // namespace
} // namespace orvane
