/*
 * Exercises permanent deletion at two levels: an executor's purge of quarantined items, and the
 * tree removal that empties a folder. The purge tests put an entry in quarantine, get a
 * confirmation for the ids that come back, purge them, and compare the result with the progress
 * events, the stored state and the disk. The removal tests name an entry under an open parent
 * folder and read back a list of problems, where an empty list means nothing was left behind.
 * Failures are staged by copying a table of system calls and replacing single entries, which
 * affects just the executor or removal given that copy.
 */
#include "OrvaneStorage/Quarantine/TreeRemoval.hpp"
#include "Platform/ErrorMessage.hpp"
#include "QuarantineTestSupport.hpp"
#include "Support/TestVolume.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace orvane {
namespace {

using platform::SystemFiles::entryExists;
using testing::QuarantineFixture;

class QuarantinePurgeTest : public ::testing::Test {
protected:
    QuarantineFixture fixture;
};

TEST_F(QuarantinePurgeTest, PurgesWithProgressAndTidiesBatchFolders) {
    std::vector<std::int64_t> ids;
    for (const char* name : {"one", "two", "three"}) {
        const std::string folder = fixture.makeFolder(std::string("misc/") + name);
        // The data lies one folder further down, so a purge has to descend to empty the item. Its
        // 100000 bytes do not enter the expected figure, which is 3 * 4096 = 12288 for the three
        // items.
        fixture.makeFile(std::string("misc/") + name + "/deep/data.bin", 100000);
        ids.push_back(fixture.quarantineOne(folder));
    }
    std::vector<PurgeEvent> events;
    const PurgeResult result = fixture.executor->purge(
        ids, fixture.confirmPurge(ids), [&](const PurgeEvent& event) { events.push_back(event); });

    EXPECT_EQ(result.purged, ids);
    EXPECT_TRUE(result.failed.empty());
    ASSERT_TRUE(result.recovered.has_value());
    EXPECT_EQ(result.recovered->expected, 3 * 4096);
    // The comparison covers order as well as content: an item finishes before the next one starts,
    // and items go in the order of the ids passed in.
    const std::vector<PurgeEvent> expected = {
        PurgeEvents::Started{ids[0], 4096}, PurgeEvents::Finished{ids[0], 4096, true},
        PurgeEvents::Started{ids[1], 4096}, PurgeEvents::Finished{ids[1], 4096, true},
        PurgeEvents::Started{ids[2], 4096}, PurgeEvents::Finished{ids[2], 4096, true}};
    EXPECT_EQ(events, expected);
    EXPECT_TRUE(std::filesystem::is_empty(fixture.paths.quarantine()));
    // A purge deletes the files but not the record: the item can still be looked up by id, now in
    // the purged state.
    for (const std::int64_t id : ids) {
        EXPECT_EQ(fixture.executor->item(id)->state, QuarantineState::purged);
    }
    EXPECT_EQ(fixture.executor->quarantinedBytes(), 0);
    // The same ids again are no longer in the quarantine.
    const PurgeResult again = fixture.executor->purge({ids[0]}, fixture.confirmPurge({ids[0]}));
    ASSERT_EQ(again.failed.size(), 1u);
    EXPECT_EQ(again.failed[0].error, "Not in quarantine");
}

TEST_F(QuarantinePurgeTest, AnEntryDeletedByHandCountsAsPurged) {
    const std::int64_t id = fixture.quarantineOne(fixture.makeFile("misc/handled"));
    // Deletes the stored entry without telling the executor, so its record still says the item is
    // there. Purging has to treat the missing entry as done, and the recorded 4096 bytes still
    // count as expected.
    std::filesystem::remove(fixture.storedPath(id));
    const PurgeResult result = fixture.executor->purge({id}, fixture.confirmPurge({id}));
    EXPECT_EQ(result.purged, std::vector<std::int64_t>{id});
    EXPECT_EQ(result.recovered->expected, 4096);
}

// A folder that holds a second name of a file whose first name stays outside: emptying frees
// none of that file's blocks, so only the folder's own are expected, and the volume is not
// blamed for the rest. Where both names are in the quarantine the file's blocks count once.
TEST_F(QuarantinePurgeTest, AFileKeptByANameOutsideIsNotExpectedToFreeSpace) {
    constexpr std::int64_t fileBytes = 8 * 1024 * 1024;
    struct Case {
        const char* name;
        bool bothNamesInside;
    };
    for (const Case& c : {Case{"other name outside", false}, Case{"both names inside", true}}) {
        SCOPED_TRACE(c.name);
        // Both cases use the same relative paths, so each gets a fixture of its own.
        QuarantineFixture local;
        const std::string original =
            local.makeFile(c.bothNamesInside ? "misc/linked/f" : "misc/outside/f", fileBytes);
        local.makeFolder("misc/linked/deeper");
        std::filesystem::create_hard_link(original, local.path("misc/linked/deeper/second"));
        const auto blocksOf = [&local](const char* relative) {
            struct stat status {};
            EXPECT_EQ(::lstat(local.path(relative).c_str(), &status), 0);
            // st_blocks counts units of 512 bytes whatever the block size of the file system.
            return static_cast<std::int64_t>(status.st_blocks) * 512;
        };
        // Measured before the quarantine moves the folder away, and not hard-coded because a
        // folder's own size depends on the file system. With 4096 bytes for each folder this is
        // 8192: the outside case then expects 8192, and the inside case the smaller of 8388608 +
        // 4096 and 8388608 + 8192, which is 8392704.
        const std::int64_t folders = blocksOf("misc/linked") + blocksOf("misc/linked/deeper");
        // The folders' own blocks go; the file's only with both its names, and never more
        // than the review counted.
        const std::int64_t expected =
            c.bothNamesInside ? std::min(fileBytes + 4096, fileBytes + folders) : folders;

        ActionTarget folder = QuarantineFixture::target(local.path("misc/linked"));
        folder.allocatedSize = fileBytes + 4096; // as an index that counted the file here says
        const auto targets = std::vector<ActionTarget>{folder};
        const CleanupBatchResult moved =
            local.executor->quarantine(targets, local.confirm(targets));
        // get_if gives null when the move ended in another outcome, so the assertion below has to
        // come before the item id is read.
        const auto* item = std::get_if<CleanupOutcomes::Quarantined>(&moved.results.at(0).outcome);
        ASSERT_NE(item, nullptr);

        const PurgeResult result =
            local.executor->purge({item->itemID}, local.confirmPurge({item->itemID}));
        EXPECT_EQ(result.purged, std::vector<std::int64_t>{item->itemID});
        ASSERT_TRUE(result.recovered.has_value());
        EXPECT_EQ(result.recovered->expected, expected);
        EXPECT_EQ(entryExists(original), !c.bothNamesInside);
    }
}

TEST_F(QuarantinePurgeTest, RefusesWithoutConfirmationAndTouchesNothing) {
    const std::int64_t id = fixture.quarantineOne(fixture.makeFile("misc/kept"));
    // The scope matches the id being purged, so the refusal rests on the other two arguments: the
    // false, and a time 301 seconds before the fixture's clock.
    const PurgeResult result =
        fixture.executor->purge({id}, UserAuthorization(CleanupExecutor::scopeForPurge({id}), false,
                                                        fixture.clockNow.addingSeconds(-301)));
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_EQ(result.failed[0].error, "Not confirmed, or the confirmation expired.");
    EXPECT_FALSE(result.recovered.has_value());
    EXPECT_TRUE(entryExists(fixture.storedPath(id)));
    // A refused purge still leaves a line in the audit trail, though nothing on disk changed and
    // no recovered space is reported.
    EXPECT_EQ(fixture.auditTrail("purge"),
              (std::vector<std::string>{"refused|1 item|Missing or expired authorization"}));
}

TEST_F(QuarantinePurgeTest, LeftoversKeepTheRowPurgingUntilALaterPurge) {
    const std::string folder = fixture.makeFolder("misc/stubborn");
    fixture.makeFile("misc/stubborn/a");
    fixture.makeFile("misc/stubborn/b");
    const std::int64_t id = fixture.quarantineOne(folder);
    // The first purge cannot unlink "b".
    CleanupExecutorOptions options;
    auto entries = std::make_shared<platform::EntryCalls>(platform::EntryCalls::real());
    // Keeps the real function before the entry is replaced; the replacement passes every other
    // name on to it.
    const auto realUnlink = entries->unlinkat;
    bool refuse = true;
    // The flag is captured by reference, so clearing it later lets the same executor succeed
    // without being opened again. The real function is captured by value.
    entries->unlinkat = [&, realUnlink](int dirFD, const char* name, int flags) {
        if (refuse && std::string_view(name) == "b") {
            errno = EPERM;
            return -1;
        }
        return realUnlink(dirFD, name, flags);
    };
    options.entries = entries;
    // The item was quarantined before this call and is purged after it, so its record has to
    // outlast the reopening.
    fixture.open(options);

    std::vector<PurgeEvent> events;
    PurgeResult result =
        fixture.executor->purge({id}, fixture.confirmPurge({id}),
                                [&](const PurgeEvent& event) { events.push_back(event); });
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_EQ(result.failed[0].error, "b: Operation not permitted");
    EXPECT_EQ(events.back(), PurgeEvent(PurgeEvents::Finished{id, 4096, false}));
    EXPECT_EQ(fixture.executor->item(id)->state, QuarantineState::purging);
    EXPECT_TRUE(entryExists(fixture.storedPath(id) + "/b"));
    // One entry that cannot be removed does not stop the rest: "a" goes whether the listing gives
    // it before or after "b".
    EXPECT_FALSE(entryExists(fixture.storedPath(id) + "/a"));
    // The unlink is still refused at this point, so the item stays unfinished and is counted as
    // such.
    EXPECT_EQ(fixture.executor->recoverInterrupted().purgeIncomplete, 1);

    refuse = false;
    result = fixture.executor->purge({id}, fixture.confirmPurge({id}));
    EXPECT_EQ(result.purged, std::vector<std::int64_t>{id});
    EXPECT_EQ(fixture.executor->item(id)->state, QuarantineState::purged);
}

class TreeRemovalTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;

    // Removes a name relative to an open descriptor of its parent, which has to stay open until
    // the removal returns. The returned list holds one text per problem.
    std::vector<std::string> removeAt(const std::string& name,
                                      const TreeRemoval& removal = TreeRemoval()) {
        const platform::FileDescriptor fd(::open(folder.string().c_str(), O_RDONLY | O_DIRECTORY));
        return removal.remove(fd.get(), name);
    }
};

TEST_F(TreeRemovalTest, RemovesLinksNotWhatTheyPointTo) {
    folder.makeFolder("keep");
    folder.writeFile("keep/precious", 10);
    folder.makeFolder("tree/sub");
    std::filesystem::create_directory_symlink(folder.path() / "keep", folder.path() / "tree/link");
    std::filesystem::create_symlink(folder.path() / "keep/precious",
                                    folder.path() / "tree/sub/file-link");
    EXPECT_TRUE(removeAt("tree").empty());
    EXPECT_FALSE(entryExists(folder / "tree"));
    EXPECT_TRUE(entryExists(folder / "keep/precious"));
    // A name that does not exist is no problem, which fits a purge counting an entry deleted by
    // hand as purged.
    EXPECT_TRUE(removeAt("never-there").empty());
}

// A folder of the tree moved out and a link to it put in its place after the removal looked at
// it and before it opened it: the no-follow open finds the link, so nothing it leads to is
// removed, and the folder is named with why it stays.
TEST_F(TreeRemovalTest, AFolderSwappedForALinkBeforeItIsOpenedLeadsNowhere) {
    folder.makeFolder("tree/sub");
    folder.writeFile("tree/sub/precious", 10);
    folder.writeFile("tree/other", 10);
    auto calls = std::make_shared<platform::SystemCalls>(*platform::SystemCalls::shared());
    const auto realOpen = calls->openat;
    calls->openat = [&, realOpen](int dirFD, const char* name, int flags) {
        // The check for "outside" makes the swap happen once, on the first open of "sub"; a later
        // open would otherwise try to move the link itself.
        if (std::string_view(name) == "sub" && !entryExists(folder / "outside")) {
            std::filesystem::rename(folder / "tree/sub", folder / "outside");
            std::filesystem::create_directory_symlink(folder / "outside", folder / "tree/sub");
        }
        return realOpen(dirFD, name, flags);
    };
    const std::vector<std::string> errors = removeAt("tree", TreeRemoval(calls));
    ASSERT_EQ(errors.size(), 1U);
    // Only the name is compared, because the error for a no-follow open of a link can differ,
    // ELOOP or ENOTDIR for instance.
    EXPECT_TRUE(errors[0].starts_with("sub: ")) << errors[0];
    EXPECT_TRUE(entryExists(folder / "outside/precious"));
    EXPECT_FALSE(entryExists(folder / "tree/other"));
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "tree/sub"));
}

// An owner without root rights cannot list or empty a folder of mode 0, so the removal has to give
// itself access before it descends.
TEST_F(TreeRemovalTest, OpensFoldersThatLackOwnerPermissions) {
    folder.makeFolder("tree/locked/inner");
    folder.writeFile("tree/locked/inner/file", 10);
    ::chmod((folder / "tree/locked").c_str(), 0);
    EXPECT_TRUE(removeAt("tree").empty());
    EXPECT_FALSE(entryExists(folder / "tree"));
}

TEST_F(TreeRemovalTest, StopsAtTheDepthLimit) {
    std::string relative = "tree";
    // Adds 599 levels below "tree", 600 in all. Just the folder at the limit is reported; the
    // parents that stay because of it add no problems of their own.
    for (int depth = 1; depth < 600; ++depth) {
        relative += "/d";
    }
    folder.makeFolder(relative);
    EXPECT_EQ(removeAt("tree"), std::vector<std::string>{"d: too deep"});
    EXPECT_TRUE(entryExists(folder / "tree"));
}

TEST_F(TreeRemovalTest, GathersAtMostFiftyOneProblems) {
    folder.makeFolder("tree");
    for (int index = 0; index < 200; ++index) {
        folder.writeFile("tree/f" + std::to_string(index), 1);
    }
    auto entries = std::make_shared<platform::EntryCalls>(platform::EntryCalls::real());
    int tried = 0;
    entries->unlinkat = [&](int, const char*, int) {
        ++tried;
        errno = EPERM;
        return -1;
    };
    const auto errors = removeAt("tree", TreeRemoval(platform::SystemCalls::shared(), entries));
    EXPECT_EQ(errors.size(), 51u);
    // The count of attempts shows that the removal gives up after 51 problems, rather than trying
    // all 200 files and shortening the list.
    EXPECT_EQ(tried, 51);
    // The first separator comes right after the first problem, so the summary starts with that
    // text unchanged. For "f12: Operation not permitted" it would be found at position 28.
    EXPECT_EQ(TreeRemoval::summary(errors).find("; "), errors[0].size());
}

// A folder whose listing cannot be opened or read stays whole, named with the real reason
// rather than the "Directory not empty" its removal would answer, and nothing below it goes.
TEST_F(TreeRemovalTest, AListingThatFailsIsTheReasonGiven) {
    struct Case {
        const char* what;
        bool openFails;
    };
    for (const Case c :
         {Case{"the listing cannot be opened", true}, Case{"the listing fails part way", false}}) {
        SCOPED_TRACE(c.what);
        folder.makeFolder("tree/sub");
        folder.writeFile("tree/sub/kept", 10);
        auto calls = std::make_shared<platform::SystemCalls>(*platform::SystemCalls::shared());
        const auto realOpen = calls->fdopendir;
        const auto realRead = calls->readdir;
        // fdopendir receives a descriptor and no name, so the folder is recognised by its inode
        // number.
        struct stat sub {};
        ASSERT_EQ(::stat((folder / "tree/sub").c_str(), &sub), 0);
        // Remembers the stream opened for "sub", so that the readdir replacement fails for that
        // folder alone.
        DIR* failing = nullptr;
        calls->fdopendir = [&, realOpen](int fd) -> DIR* {
            struct stat status {};
            const bool isSub = ::fstat(fd, &status) == 0 && status.st_ino == sub.st_ino;
            if (isSub && c.openFails) {
                errno = EIO;
                return nullptr;
            }
            DIR* stream = realOpen(fd);
            if (isSub) {
                failing = stream;
            }
            return stream;
        };
        calls->readdir = [&, realRead ](DIR * stream) -> struct dirent* {
            if (stream == failing) {
                // readdir also returns null at the end of a listing; a nonzero errno is what marks
                // this as a failure and not an empty folder.
                errno = EIO;
                return nullptr;
            }
            return realRead(stream);
        };
        const std::vector<std::string> errors = removeAt("tree", TreeRemoval(calls));
        EXPECT_EQ(errors, std::vector<std::string>{"sub: " + platform::errorMessage(EIO)});
        EXPECT_TRUE(entryExists(folder / "tree/sub/kept"));
        // Clears what the failed removal left, so the next case starts from a new tree.
        std::filesystem::remove_all(folder / "tree");
    }
}

TEST_F(TreeRemovalTest, LeavesAMountedVolumeAlone) {
    folder.makeFolder("tree/mnt");
    folder.writeFile("tree/own", 1);
    std::string why;
    auto volume = testing::TestVolume::make(
        testing::TestVolume::Kind::ext4, {.mountOptions = "", .mountAt = folder / "tree/mnt"}, why);
    // Where the volume cannot be made, the test is skipped with the reason that was filled in.
    if (!volume) {
        GTEST_SKIP() << why;
    }
    // The temporary stream closes at the end of this statement, so the file is written before the
    // removal starts.
    std::ofstream(*volume / "on-the-volume") << "x";
    EXPECT_EQ(removeAt("tree"), std::vector<std::string>{"mnt: changed or is a mount point"});
    EXPECT_TRUE(entryExists(*volume / "on-the-volume"));
    // The mount point is passed over, but the rest of the tree is still emptied.
    EXPECT_FALSE(entryExists(folder / "tree/own"));
}

} // namespace
} // namespace orvane
