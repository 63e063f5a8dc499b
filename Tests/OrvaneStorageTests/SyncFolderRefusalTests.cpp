/*
 * Checks that archiving and in-place compression turn away paths inside folders a sync client
 * keeps. A scratch home is filled with client settings and folders, and both refusal functions are
 * asked about the same table of paths with that home passed in. Answers are compared with the
 * complete sentence, or with no value where the path may be used. A second test starts a real
 * archive run and looks at the disk afterwards.
 */
#include "ArchiveTestSupport.hpp"
#include "OrvaneCore/Database/Database.hpp"
#include "OrvaneStorage/Archive/ArchiveCreation.hpp"
#include "OrvaneStorage/Compression/InPlaceCompression.hpp"
#include "Support/FixtureFile.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <gtest/gtest.h>

namespace orvane {
namespace {

namespace fs = std::filesystem;
namespace Zrk = ZrkArchive;
namespace IPC = InPlaceCompression;

// Compared word for word, so a change of wording in the refusal must be made here too.
constexpr std::string_view archiveRefusal = "It is in a folder a cloud service syncs; archiving "
                                            "would download every file and upload the archive "
                                            "again.";
constexpr std::string_view compressionRefusal =
    "It is in a folder a cloud service syncs; compressing would upload it again.";

using testing::writeFixtureFile;

// A home whose sync clients were set up by the user: Nextcloud at a folder of its own
// choice, Syncthing sharing a folder of Pictures, Seafile keeping a library elsewhere.
struct SyncedHome {
    testing::TemporaryFolder folder;
    // Built from folder, so it has to stay declared after it: members are initialised in
    // declaration order.
    std::string home = folder / "home";

    SyncedHome() {
        // The folder is written with a trailing slash, yet "Work Cloud/Report" must still be found
        // inside it.
        writeFixtureFile(home + "/.config/Nextcloud/nextcloud.cfg",
              "[Accounts]\n0\\Folders\\1\\localPath=" + home + "/Work Cloud/\n");
        // The tilde has to be resolved against the scratch home for Pictures/Phone to match.
        writeFixtureFile(home + "/.config/syncthing/config.xml",
              "<configuration><folder id=\"p\" path=\"~/Pictures/Phone\"></folder>"
              "<defaults><folder id=\"\" path=\"~\"></folder></defaults></configuration>");
        // Found in two steps: seafile.ini names the data folder, and repo.db in it names the
        // library's folder under the key worktree. The server-url row belongs to the same library
        // but holds no folder.
        const std::string data = home + "/Seafile/.seafile-data";
        writeFixtureFile(home + "/.ccnet/seafile.ini", data + "\n");
        fs::create_directories(data);
        const auto repos = Database::open(data + "/repo.db");
        repos->execute("CREATE TABLE RepoProperty (repo_id TEXT, key TEXT, value TEXT)");
        repos->execute("INSERT INTO RepoProperty VALUES ('r1', 'worktree', ?), "
                       "('r1', 'server-url', 'https://files.example')",
                       {SQLValue(home + "/Projects/Shared Library")});
        // No settings file here names Nextcloud, Sync, Insync or Yandex.Disk, so these must be
        // recognised without one. Pictures/Holiday and Projects/Mine lie beside a synced folder
        // and must stay usable.
        for (const char* item : {"Nextcloud/Report", "Work Cloud/Report", "Pictures/Phone/2024",
                                 "Projects/Shared Library/plan", "Sync/notes", "Insync/a@b/Doc",
                                 "Yandex.Disk/x", "Pictures/Holiday", "Projects/Mine"}) {
            fs::create_directories(home + "/" + item);
            testing::writeText(home + "/" + item + "/file.txt", "text");
        }
    }
};

TEST(SyncFolderRefusal, ArchivingAndCompressingRefuseEveryFolderASyncClientKeeps) {
    SyncedHome synced;
    const auto& home = synced.home;
    struct Case {
        const char* item;
        bool synced;
    };
    const Case cases[] = {
        {"Nextcloud/Report", true},
        {"Nextcloud", true},
        {"Work Cloud/Report", true},
        {"Pictures/Phone/2024", true},
        {"Pictures/Phone/2024/file.txt", true},
        {"Projects/Shared Library/plan", true},
        {"Sync/notes", true},
        {"Insync/a@b/Doc", true},
        {"Yandex.Disk/x", true},
        {"Pictures/Holiday", false},
        {"Projects/Mine", false},
    };
    for (const auto& [item, isSynced] : cases) {
        const std::string path = home + "/" + item;
        EXPECT_EQ(Zrk::refusal(path, home),
                  isSynced ? std::optional<std::string>(archiveRefusal) : std::nullopt)
            << item;
        EXPECT_EQ(IPC::refusal(path, home),
                  isSynced ? std::optional<std::string>(compressionRefusal) : std::nullopt)
            << item;
        if (isSynced) {
            EXPECT_FALSE(IPC::mayBeWorthIt(path + "/big.txt", home, {})) << item;
        }
    }
    // The template for new Syncthing folders does not make the whole home a synced one.
    EXPECT_EQ(Zrk::refusal(home + "/Projects", home), std::nullopt);
}

TEST(SyncFolderRefusal, AnArchiveRunInANextcloudFolderLeavesTheFolderWhereItIs) {
    SyncedHome synced;
    const std::string report = synced.home + "/Work Cloud/Report";
    EXPECT_EQ(
        testing::archiveErrorOf([&] { Zrk::create(report, synced.home, nullptr, {}, "1.0"); }),
        archiveRefusal);
    // The refused run must neither remove the source nor leave an archive beside it.
    EXPECT_TRUE(fs::exists(report + "/file.txt"));
    EXPECT_FALSE(fs::exists(report + ".zrk"));
}

} // namespace
} // namespace orvane
