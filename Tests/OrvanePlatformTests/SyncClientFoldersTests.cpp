/*
 * Checks how the folders of file-sync clients are found, first by giving configuration text to one
 * parser per format, then by searching a whole home folder. The parser tests work on literals,
 * while the search tests plant configuration files in a temporary home. They then wrap that home
 * in a PlaceMap and pass it to `SyncClientFolders::of`, so the files have to be written before the
 * call. Results are lists in which order counts, except where a test only asks that one path is
 * absent.
 */
#include "Platform/SyncClientFolders.hpp"
#include "Support/FixtureFile.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace orvane::platform {
namespace {

using Strings = std::vector<std::string>;
namespace fs = std::filesystem;

using testing::writeFixtureFile;

// The lookup has no answer for whatever name it is asked, so the home passed in is the only place
// the test supplies.
PlaceMap placesOf(const std::string& home) {
    return PlaceMap(home, [](std::string_view) { return std::nullopt; });
}

// One settings line and the paths it should yield; an empty list means the line names no folder.
struct SettingsCase {
    const char* line;
    Strings paths;
};

// Escapes are UTF-16 units written in hex. `\xe9` becomes the UTF-8 bytes C3 A9, and the pair
// `\xd83d\xde00` combines to U+1F600, the bytes F0 9F 98 80. The expected "1" stands in a literal
// of its own because C++ would otherwise read it as a further digit of `\xA9`.
TEST(SyncClientFolders, ReadsTheFoldersOfAQtSettingsFileAsTheClientWroteThem) {
    const SettingsCase cases[] = {
        {R"(0\Folders\1\localPath=/home/ann/Nextcloud/)", {"/home/ann/Nextcloud/"}},
        // Virtual-file folders and ownCloud's own accounts name theirs the same way.
        {R"(1\FoldersWithPlaceholders\2\localPath=/srv/team)", {"/srv/team"}},
        {R"(localPath=/data/own)", {"/data/own"}},
        // A comma makes the writer quote the value.
        {R"(0\Folders\1\localPath="/home/ann/Work, shared")", {"/home/ann/Work, shared"}},
        // Characters beyond ASCII as UTF-16 units, a hex digit after one escaped as well, and
        // a character beyond the first plane as a pair.
        {R"(0\Folders\1\localPath=/home/ann/Caf\xe9\x31)",
         {"/home/ann/Caf\xC3\xA9"
          "1"}},
        {R"(0\Folders\1\localPath=/home/ann/\xd83d\xde00)", {"/home/ann/\xF0\x9F\x98\x80"}},
        {"0\\Folders\\1\\localPath=/home/ann/Caf\xC3\xA9", {"/home/ann/Caf\xC3\xA9"}},
        {R"(0\Folders\1\localPath=@@home)", {"@home"}},
        {R"(0\Folders\1\localPath=/home/ann/back\\slash)", {"/home/ann/back\\slash"}},
        // A list, a typed value and other keys name no folder.
        {R"(0\Folders\1\localPath=/a,/b)", {}},
        {R"(0\Folders\1\localPath=@Variant(\0\0\0\x7f))", {}},
        {R"(0\Folders\1\targetPath=/Photos)", {}},
        {R"(0\Folders\1\localPathOld=/old)", {}},
        {R"(; 0\Folders\1\localPath=/commented)", {}},
    };
    for (const auto& [line, paths] : cases) {
        // The line ends in CRLF, so each expected path also shows that the carriage return is not
        // taken into the value.
        const std::string text = std::string("[Accounts]\r\n") + line + "\r\nversion=2\n";
        EXPECT_EQ(SyncClientFolders::qtSettingsLocalPaths(text), paths) << line;
    }
}

// Paths come back in document order. The folder inside `defaults` is left out, yet the one after
// it counts again, so the parser has to notice where that element ends. A paused folder still
// counts, either quote character works, and a leading `~` becomes the home passed in. `&#x4E2D;`
// and `&#25991;` cover hexadecimal and decimal references, each giving three UTF-8 bytes.
TEST(SyncClientFolders, TakesSyncthingsSharedFoldersButNotTheTemplateOfNewOnes) {
    const std::string config = R"(<?xml version="1.0"?>
<!-- <folder path="/commented/out"> -->
<configuration version="37">
    <folder id="abcd-1234" label="Default Folder" path="/home/ann/Sync" type="sendreceive">
        <device id="DEVICE-A" introducedBy=""><encryptionPassword></encryptionPassword></device>
        <minDiskFree unit="%">1</minDiskFree>
    </folder>
    <folder id="photos" label='Photos &amp; more' path='~/Pictures/Phone &amp; Tablet'
        type="receiveonly" paused="true"></folder>
    <folder id="home" path="~"/>
    <device id="DEVICE-A" name="phone"><address>dynamic</address></device>
    <defaults>
        <folder id="" label="" path="~" type="sendreceive"></folder>
    </defaults>
    <folder id="tail" path="/data/&#x4E2D;&#25991;"></folder>
</configuration>
)";
    // The shortened text in the second call ends one character after the id of the photos folder,
    // inside its tag and before its path, so that folder yields nothing.
    EXPECT_EQ(SyncClientFolders::syncthingFolderPaths(config, "/home/ann"),
              (Strings{"/home/ann/Sync", "/home/ann/Pictures/Phone & Tablet", "/home/ann",
                       "/data/\xE4\xB8\xAD\xE6\x96\x87"}));
    // A file cut short gives the folders before the cut.
    EXPECT_EQ(SyncClientFolders::syncthingFolderPaths(
                  config.substr(0, config.find("<folder id=\"photos\"") + 20), "/home/ann"),
              Strings{"/home/ann/Sync"});
}

TEST(SyncClientFolders, FindsTheFoldersOfAHomeFromDefaultNamesAndTheClientsConfiguration) {
    testing::TemporaryFolder folder;
    const std::string home = folder / "home/ann";
    fs::create_directories(home);
    // This path lies outside the home and ends in a slash; the search returns it without the
    // slash, although the settings parser alone keeps it.
    writeFixtureFile(home + "/.config/Nextcloud/nextcloud.cfg",
          "[Accounts]\n0\\Folders\\1\\localPath=" + folder.string() + "/data/Cloud/\n");
    writeFixtureFile(home + "/.var/app/com.nextcloud.desktopclient.nextcloud/config/Nextcloud/nextcloud.cfg",
          "[Accounts]\n0\\Folders\\3\\localPath=" + home + "/Flat Cloud\n");
    writeFixtureFile(home + "/.config/ownCloud/owncloud.cfg",
          "[Accounts]\n0\\Folders\\1\\localPath=" + home + "/Own/\n");
    writeFixtureFile(home + "/.local/state/syncthing/config.xml",
          "<configuration><folder id=\"a\" path=\"~/Shared/Phone\"></folder></configuration>");
    // The file names the data folder, but the folder reported is its parent, here `/disk/Seafile`.
    writeFixtureFile(home + "/.ccnet/seafile.ini", folder.string() + "/disk/Seafile/.seafile-data\n");
    // A configuration that is a link, or larger than any real one, is not read.
    writeFixtureFile(folder / "planted.cfg", "[Accounts]\n0\\Folders\\1\\localPath=/planted\n");
    const std::string linked = home + "/.var/app/org.example.Other/config/ownCloud/owncloud.cfg";
    fs::create_directories(fs::path(linked).parent_path());
    fs::create_symlink(folder / "planted.cfg", linked);
    // The folder element stands before 9 MiB of blanks, so reading just the beginning would still
    // find `/big`. The file has to be refused as a whole.
    writeFixtureFile(home + "/.var/app/org.example.Big/config/syncthing/config.xml",
          "<configuration><folder path=\"/big\"/></configuration>" + std::string(9u << 20, ' '));

    const Strings found = SyncClientFolders::of(placesOf(home));
    // The first seven are default names under the home, listed although the test creates none of
    // them. Configured folders follow, those from `.config` ahead of the one from `.var/app`.
    const Strings expected{home + "/Nextcloud",    home + "/ownCloud",
                           home + "/Sync",         home + "/Seafile",
                           home + "/pCloudDrive",  home + "/Yandex.Disk",
                           home + "/Insync",       folder.string() + "/data/Cloud",
                           home + "/Own",          home + "/Flat Cloud",
                           home + "/Shared/Phone", folder.string() + "/disk/Seafile"};
    EXPECT_EQ(found, expected);
}

// The parent of this data folder is the home itself, and reporting it would count everything in
// the home as synced.
TEST(SyncClientFolders, ASeafileDataFolderInTheHomeFolderDoesNotMakeTheHomeOne) {
    testing::TemporaryFolder folder;
    const std::string home = folder / "home";
    writeFixtureFile(home + "/.ccnet/seafile.ini", "\n  " + home + "/.seafile-data  \n");
    const Strings found = SyncClientFolders::of(placesOf(home));
    EXPECT_EQ(std::count(found.begin(), found.end(), home), 0);
    EXPECT_EQ(SyncClientFolders::seafileDataFolder("\n  /x/.seafile-data \r\n"),
              "/x/.seafile-data");
    // Text of blanks alone gives no value rather than an empty path.
    EXPECT_EQ(SyncClientFolders::seafileDataFolder(" \n"), std::nullopt);
    // No database there: no work trees, and nothing thrown.
    EXPECT_TRUE(SyncClientFolders::seafileWorktrees(home + "/.seafile-data").empty());
}

} // namespace
} // namespace orvane::platform
