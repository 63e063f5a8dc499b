/*
 * Archives items in a temporary home folder and checks both the archive and what is left on the
 * disk. A successful run is judged by its result, the decoded entries and the manifest, and by
 * whether the original is gone. A refused or stopped run is judged by the sentence it throws,
 * mostly along with a look at the folder for leftovers. Conditions the machine may not offer, such
 * as an immutable flag or a volume with an exact amount of free space, are tried first, and the
 * test is skipped where they cannot be had.
 */
#include "ArchiveTestSupport.hpp"
#include "OrvaneStorage/Archive/ArchiveCreation.hpp"
#include "OrvaneStorage/Safety/CompressionStop.hpp"
#include "OrvaneStorage/Safety/OpenFiles.hpp"
#include "Support/ChildWithOpenFile.hpp"
#include "Support/TemporaryFolder.hpp"
#include "Support/TestVolume.hpp"

#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

namespace orvane {
namespace {

using testing::TemporaryFolder;
namespace Zrk = ZrkArchive;

// The home is a folder inside the temporary one, which leaves room beside it for items that lie
// outside the home. It has to be declared after the folder, since members are initialised in that
// order.
struct Home {
    TemporaryFolder folder;
    std::string home = folder / "home";
    Home() { folder.makeFolder("home/Documents"); }
    std::string operator/(const std::string& rel) const { return home + "/" + rel; }
    // The open paths are whatever the caller states, none by default, so a test can have a file
    // count as open without a process that holds it.
    Zrk::CreateResult create(const std::string& rel,
                             const std::shared_ptr<CompressionStop>& stop = nullptr,
                             const std::set<std::string>& open = {}) const {
        return Zrk::create(*this / rel, home, nullptr, open, "1.0", stop);
    }
};

// Paths come in the order they are stored. An entry without a path shows up as “?” instead of
// dropping out of the comparison.
std::vector<std::string> pathsIn(const std::string& archive) {
    testing::RecordingSink sink;
    Zrk::decode(archive, sink);
    std::vector<std::string> paths;
    for (const auto& entry : sink.entries) {
        paths.push_back(Zrk::string(entry.header, "PAT").value_or("?"));
    }
    return paths;
}

TEST(ArchiveCreation, ASingleFileBecomesAnArchiveBesideItUnderTheFirstFreeName) {
    Home home;
    testing::writeText(home / "Documents/report.pdf", "%PDF-1.7 first");
    const auto first = home.create("Documents/report.pdf");
    EXPECT_EQ(first.archive, home / "Documents/report.pdf.zrk");
    EXPECT_TRUE(first.removedOriginal);
    EXPECT_TRUE(first.problems.empty());
    EXPECT_FALSE(std::filesystem::exists(home / "Documents/report.pdf"));
    EXPECT_EQ(first.archiveBytes,
              static_cast<std::int64_t>(std::filesystem::file_size(first.archive)));
    const auto bytes = testing::readBytes(first.archive);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "pbzx");
    // The manifest is stored as an entry of its own ahead of the item, but its count of files
    // below covers the item alone.
    EXPECT_EQ(pathsIn(first.archive),
              (std::vector<std::string>{".kestrin-archive.json", "report.pdf"}));
    EXPECT_EQ(Zrk::readManifest(first.archive), first.manifest);
    EXPECT_EQ(first.manifest.files, 1);
    EXPECT_FALSE(first.manifest.isFolder);
    EXPECT_EQ(first.manifest.app, "Kestrin 1.0");

    // The first archive still holds the plain name, so the next one is numbered from 2, with the
    // number ahead of the .zrk ending.
    testing::writeText(home / "Documents/report.pdf", "%PDF-1.7 second");
    EXPECT_EQ(home.create("Documents/report.pdf").archive, home / "Documents/report.pdf 2.zrk");
    // Nothing hidden is left behind.
    for (const auto& entry : std::filesystem::directory_iterator(home / "Documents")) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
    }
}

TEST(ArchiveCreation, ADanglingLinkTakesAName) {
    Home home;
    home.folder.makeFolder("home/Photos/raw");
    std::filesystem::create_symlink("nowhere", home / "Photos.zrk");
    // A check that follows links would find nothing at “nowhere” and call the name free. The link
    // itself occupies it, so the name has to be looked up without following.
    EXPECT_EQ(Zrk::destination(home / "Photos"), home / "Photos 2.zrk");
}

TEST(ArchiveCreation, AFolderIsPackedVerifiedAndRemoved) {
    Home home;
    home.folder.makeFolder("home/Photos/empty");
    std::filesystem::create_symlink("../elsewhere/target", home / "Photos/link");
    const auto result = home.create("Photos");
    // The two folders are Photos and Photos/empty. The link counts as neither file nor bytes,
    // though its own entry has a size: the 19 characters of “../elsewhere/target”.
    EXPECT_EQ(result.manifest.folders, 2);
    EXPECT_EQ(result.manifest.files, 0);
    EXPECT_EQ(result.manifest.bytes, 0);
    EXPECT_EQ(result.manifest.entries.at(2).p, "Photos/link");
    EXPECT_EQ(result.manifest.entries.at(2).s, 19);
    EXPECT_TRUE(result.removedOriginal);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(home / "Photos")));
}

TEST(ArchiveCreation, RefusesWhatMayNotBeArchived) {
    Home home;
    home.folder.makeFolder("home/Backup.ZRK");
    home.folder.makeFolder("home/Dropbox/x");
    home.folder.makeFolder("outside/secret");
    testing::writeText(home.folder / "outside/secret/file", "x");
    std::filesystem::create_symlink(home.folder / "outside", home / "linked");
    std::filesystem::create_symlink("Documents", home / "docs-link");
    // The last case is spelled as a path inside the home but leads out of it through a link, so
    // comparing the text of the paths would not be enough. The capitals in Backup.ZRK show that
    // the ending is matched in either case, and the home folder does not count as inside itself.
    const std::vector<std::pair<std::string, std::string>> cases{
        {home / "absent", "It no longer exists."},
        {home / "docs-link", "It is a link; archive what it points to instead."},
        {home / "Backup.ZRK", "It is already a Kestrin archive."},
        {home / "Dropbox/x",
         "It is in a folder a cloud service syncs; archiving would download every file and upload "
         "the archive again."},
        {home.home, "Only items inside your home folder can be archived."},
        {home.folder / "outside/secret", "Only items inside your home folder can be archived."},
        {home / "linked/secret", "Only items inside your home folder can be archived."},
    };
    for (const auto& [path, reason] : cases) {
        EXPECT_EQ(Zrk::refusal(path, home.home), reason) << path;
        // Creating must refuse with the same sentence as asking beforehand, so the two cannot
        // drift apart.
        EXPECT_EQ(testing::archiveErrorOf([&] { Zrk::create(path, home.home, nullptr, {}, "1"); }),
                  reason);
    }
    EXPECT_FALSE(Zrk::refusal(home / "Documents", home.home));
    const Zrk::PathRefusal policy = [](const std::string&) {
        return std::optional<std::string>("This is a standard folder of the home directory, not a "
                                          "removable item.");
    };
    EXPECT_EQ(Zrk::refusal(home / "Documents", home.home, policy),
              "This is a standard folder of the home directory, not a removable item.");
    EXPECT_TRUE(std::filesystem::exists(home.folder / "outside/secret/file"));
}

TEST(ArchiveCreation, ALockedFileRefusesTheWholeFolderBeforeAnythingIsWritten) {
    Home home;
    home.folder.makeFolder("home/Photos/raw");
    const std::string locked = home / "Photos/raw/a.cr2";
    testing::writeText(locked, "raw");
    platform::FileDescriptor fd(::open(locked.c_str(), O_RDONLY | O_CLOEXEC));
    int flags = 0;
    if (::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0) {
        GTEST_SKIP() << "this file system keeps no inode flags";
    }
    flags |= FS_IMMUTABLE_FL;
    // Setting this flag takes a privilege that ordinary users lack, so the test is skipped for
    // them.
    if (::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) != 0) {
        GTEST_SKIP() << "cannot set the immutable flag here";
    }
    const std::string error = testing::archiveErrorOf([&] { home.create("Photos"); });
    // Cleared before the checks: while the flag is set the file cannot be deleted, and the
    // temporary folder could not be cleaned up. The other flags read earlier are kept.
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags);
    EXPECT_EQ(error, "“Photos/raw/a.cr2” is locked, so it could not be removed after archiving. "
                     "Clear its immutable flag first (chattr -i, as the administrator).");
    // The two are Documents, which Home makes, and Photos. A partial file or an archive would be a
    // third.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.home),
                            std::filesystem::directory_iterator()),
              2);
}

TEST(ArchiveCreation, AFileHeldOpenByAnotherProcessNamesIt) {
    Home home;
    home.folder.makeFolder("home/Notes");
    const std::string file = home / "Notes/notes.txt";
    testing::writeText(file, "draft");
    testing::ChildWithOpenFile holder(file);
    const pid_t child = holder.pid();
    std::string error;
    std::vector<OpenFiles::Holder> holders;
    try {
        // The open files are listed only after the child has been started, so that its file can be
        // among them. If nothing is thrown, the list of holders stays empty and the assertion
        // below stops the test.
        Zrk::create(home / "Notes", home.home, nullptr, OpenFiles::paths(), "1");
    } catch (const Zrk::ArchiveError& thrown) {
        error = thrown.what();
        holders = thrown.holders();
    }
    holder.letGo();
    ASSERT_EQ(holders.size(), 1U);
    EXPECT_EQ(holders[0].pids, std::vector<pid_t>{child});
    EXPECT_EQ(error, "“notes.txt” is open in " + holders[0].text +
                         ". Stop that process, then archive again.");
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST(ArchiveCreation, ManyOpenFilesAreGroupedByTheirHolders) {
    Home home;
    home.folder.makeFolder("home/Work");
    std::set<std::string> open;
    for (int index = 1; index <= 6; ++index) {
        open.insert(home / ("Work/f" + std::to_string(index)));
    }
    // Nobody really holds these, so every file has the same (empty) holder list.
    const std::string error = testing::archiveErrorOf([&] { home.create("Work", nullptr, open); });
    // Files with the same holders share one sentence that names the first and counts the others:
    // six files give “f1” and 5 more. The files do not exist on disk; only the set names them.
    EXPECT_EQ(error,
              "6 files in it are open: “f1” and 5 more (an app or process). Close them, then "
              "archive again.");
}

TEST(ArchiveCreation, AStopDuringTheWalkLeavesNothingBehind) {
    Home home;
    home.folder.makeFolder("home/Photos");
    testing::writeText(home / "Photos/a", "a");
    const auto stop = std::make_shared<CompressionStop>();
    // Requested before the run begins, so the outcome does not depend on timing.
    stop->request();
    EXPECT_EQ(testing::archiveErrorOf([&] { home.create("Photos", stop); }), "Stopped.");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home.home),
                            std::filesystem::directory_iterator()),
              2);
}

TEST(ArchiveCreation, ASocketStaysAndTheFolderIsReportedAsNotRemovedCompletely) {
    Home home;
    home.folder.makeFolder("home/Run");
    testing::writeText(home / "Run/log.txt", "log");
    const std::string socketPath = home / "Run/control.sock";
    const int sock = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit the fixed array with its terminating zero, which the zeroed address
    // supplies.
    if (socketPath.size() >= sizeof address.sun_path) {
        GTEST_SKIP() << "temporary path too long for a socket";
    }
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(testing::archiveErrorOf([&] { home.create("Run/control.sock"); }),
              "It is a socket or device, which cannot be archived.");
    const auto result = home.create("Run");
    ::close(sock);
    EXPECT_EQ(pathsIn(result.archive),
              (std::vector<std::string>{".kestrin-archive.json", "Run", "Run/log.txt"}));
    // The log was packed and removed, but the socket is in no archive and must not be deleted. Its
    // folder therefore stays too, and the run still succeeds, with a problem reported instead of
    // an error thrown.
    EXPECT_FALSE(result.removedOriginal);
    ASSERT_EQ(result.problems.size(), 1U);
    EXPECT_TRUE(result.problems[0].starts_with("The original could not be removed completely: "))
        << result.problems[0];
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(socketPath)));
    EXPECT_FALSE(std::filesystem::exists(home / "Run/log.txt"));
}

TEST(ArchiveCreation, TheDiskMustKeepTheFreeSpaceFloor) {
    std::string why;
    testing::TestVolume::Options options;
    options.imageBytes = 200L * 1024 * 1024;
    auto volume = testing::TestVolume::make(testing::TestVolume::Kind::ext4, options, why);
    if (!volume) {
        GTEST_SKIP() << why;
    }
    const std::string home = *volume / "home";
    std::filesystem::create_directories(home + "/Documents");
    const std::string filler = *volume / "filler";
    // Leaves exactly `wanted` bytes free, growing or shrinking the filler file.
    const auto leaveFree = [&](std::int64_t wanted) {
        // Resizing the filler can also change what the file system uses for itself, so one
        // correction may miss. Each round measures again after a sync, which settles delayed
        // writes, and corrects by the difference: with 4096 bytes too few free, the filler shrinks
        // by 4096.
        for (int attempt = 0; attempt < 8; ++attempt) {
            ::sync();
            const auto free = Zrk::freeSpace(home);
            if (free == wanted) {
                return true;
            }
            const std::int64_t size =
                std::filesystem::exists(filler)
                    ? static_cast<std::int64_t>(std::filesystem::file_size(filler))
                    : 0;
            const platform::FileDescriptor fd(
                ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
            // Emptied first because fallocate can extend a file but not shorten it. A computed
            // size of zero or less makes it fail, which ends in a skip.
            if (!fd || ::ftruncate(fd.get(), 0) != 0 ||
                ::fallocate(fd.get(), 0, 0, size + (*free - wanted)) != 0) {
                return false;
            }
        }
        return false;
    };
    // The first amount is 4096 bytes under the floor and is refused; the second is the floor
    // itself and is enough. The report is written before the space is set, since writing it
    // afterwards would change the amount.
    for (const std::int64_t free : {Zrk::freeSpaceFloor - 4096, Zrk::freeSpaceFloor}) {
        testing::writeText(home + "/Documents/report.txt", "report");
        if (!leaveFree(free)) {
            GTEST_SKIP() << "cannot set the free space of the test volume exactly";
        }
        if (free < Zrk::freeSpaceFloor) {
            const auto error = testing::archiveErrorOf(
                [&] { Zrk::create(home + "/Documents/report.txt", home, nullptr, {}, "1.0"); });
            EXPECT_TRUE(error.starts_with("The disk is almost full (")) << error;
            EXPECT_TRUE(error.ends_with(" free).")) << error;
            EXPECT_TRUE(std::filesystem::exists(home + "/Documents/report.txt"));
        } else {
            const auto result =
                Zrk::create(home + "/Documents/report.txt", home, nullptr, {}, "1.0");
            EXPECT_TRUE(result.removedOriginal);
        }
    }
}

} // namespace
} // namespace orvane
