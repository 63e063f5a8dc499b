/*
 * Extracts archives into folders that may already hold items of the same names, and checks what is
 * placed, what is left alone and whether the archive is deleted. prepareExtraction unpacks into a
 * staging folder and lists the conflicts; finish then moves the items into place under a conflict
 * policy, or discard drops the staging folder. Several tests change the disk between these steps,
 * or inside the displacer that finish calls for an item in the way, to show that nothing
 * unexpected is overwritten. The last test ends a forked process midway and looks at what is left.
 */
#include "ArchiveExtractionSupport.hpp"
#include "OrvaneStorage/Archive/ArchiveWork.hpp"
#include "OrvaneStorage/Archive/QuarantineDisplacer.hpp"
#include "Platform/ErrorMessage.hpp"
#include "QuarantineTestSupport.hpp"

#include <cmath>
#include <sys/stat.h>
#include <sys/wait.h>

namespace orvane {
namespace {

namespace Zrk = ZrkArchive;
using testing::ArchiveHome;
using testing::isThere;

// For tests in which no item may be moved out of the way: a call fails the test. It answers with a
// text, whereas the displacers below answer std::nullopt once the item has been dealt with.
Zrk::Displace noDisplacing() {
    return [](const std::string&) -> std::optional<std::string> {
        ADD_FAILURE() << "nothing should be displaced";
        return "not expected";
    };
}

TEST(ArchivePlacing, AWholeArchiveIsPlacedWithOneRenameAndDeleted) {
    ArchiveHome home;
    home.folder.makeFolder("home/Documents/R/a/b");
    testing::writeText(home / "R/a/b/f", "data");
    ::mkfifo((home / "R/pipe").c_str(), 0600);
    // The times are set after everything has been created, because adding an entry to a folder
    // moves that folder's modification time. UTIME_OMIT leaves the access time as it is.
    struct timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 123'456'789}};
    ::utimensat(AT_FDCWD, (home / "R/a").c_str(), times, 0);
    times[1].tv_sec = 1'500'000'000;
    ::utimensat(AT_FDCWD, (home / "R").c_str(), times, 0);
    const std::string archive = home.archive("R");
    // Read before finish, which deletes the archive; the entries are needed at the end to look for
    // each of them on the disk.
    const auto manifest = Zrk::readManifest(archive);

    const auto prepared = Zrk::prepareExtraction(archive);
    const auto result = Zrk::finish(prepared, Zrk::ConflictPolicy::keepExisting, noDisplacing());
    // R itself is gone once it is archived, so the whole tree can move as one item and only its
    // top is listed, not a, b, f and pipe.
    EXPECT_EQ(result.placed, std::vector<std::string>{"R"});
    EXPECT_TRUE(result.problems.empty());
    EXPECT_TRUE(result.archiveDeleted);
    EXPECT_FALSE(isThere(archive));
    EXPECT_FALSE(isThere(prepared.staging));
    EXPECT_EQ(testing::readBytes(home / "R/a/b/f"), testing::bytesOf("data"));
    struct stat status {};
    ASSERT_EQ(::lstat((home / "R/a").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1'600'000'000);
    // Times come back in whole microseconds: 123,456,789 nanoseconds are cut to 123,456,000. The
    // folder times also show that placing the contents did not leave the folders with the time of
    // the extraction.
    EXPECT_EQ(status.st_mtim.tv_nsec, 123'456'000);
    ASSERT_EQ(::lstat((home / "R").c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1'500'000'000);
    ASSERT_EQ(::lstat((home / "R/pipe").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    for (const auto& entry : manifest.entries) {
        EXPECT_TRUE(isThere(home.documents + "/" + entry.p)) << entry.p;
    }
}

TEST(ArchivePlacing, ASingleFileComesBackUnderItsName) {
    ArchiveHome home;
    testing::writeText(home / "report.pdf", "%PDF-1.7");
    struct timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 0}};
    ::utimensat(AT_FDCWD, (home / "report.pdf").c_str(), times, 0);
    const std::string archive = home.archive("report.pdf");
    EXPECT_EQ(archive, home / "report.pdf.zrk");
    const auto prepared = Zrk::prepareExtraction(archive);
    // “%PDF-1.7” is 8 bytes long, and a single file has no folder around it that could add to the
    // count.
    EXPECT_EQ(prepared.bytes, 8);
    const auto result = Zrk::finish(prepared, Zrk::ConflictPolicy::keepExisting, noDisplacing());
    EXPECT_EQ(result.placed, std::vector<std::string>{"report.pdf"});
    EXPECT_TRUE(result.archiveDeleted);
    EXPECT_EQ(testing::readBytes(home / "report.pdf"), testing::bytesOf("%PDF-1.7"));
    EXPECT_EQ(testing::modifiedSeconds(home / "report.pdf"), 1'600'000'000);
    EXPECT_TRUE(home.workingFolders().empty());
}

// An archive of R with a differing file, an identical file, a new file, a folder where the
// archive has a file and a file where it has a folder.
struct Conflicting {
    ArchiveHome home;
    std::string archive;
    Zrk::Prepared prepared;

    // Archiving takes R away, so the second half builds a new R that differs from the archived
    // one. Preparing comes last because the conflicts are found by comparing with what lies there
    // at that moment.
    Conflicting() {
        home.folder.makeFolder("home/Documents/R/becameFile");
        testing::writeText(home / "R/becameFile/inside", "inside");
        testing::writeText(home / "R/changed", "archived");
        testing::writeText(home / "R/same", "same");
        testing::writeText(home / "R/new", "new");
        testing::writeText(home / "R/becameFolder", "archived file");
        archive = home.archive("R");
        home.folder.makeFolder("home/Documents/R/becameFolder");
        testing::writeText(home / "R/becameFolder/mine", "mine");
        testing::writeText(home / "R/changed", "mine now");
        testing::writeText(home / "R/same", "same");
        testing::writeText(home / "R/becameFile", "a file of mine");
        prepared = Zrk::prepareExtraction(archive);
    }
};

TEST(ArchivePlacing, KeepingExistingItemsKeepsTheArchiveThatStillHoldsTheirOtherCopies) {
    Conflicting test;
    // The three are changed, becameFile and becameFolder. same has equal content and new is not
    // there, so neither counts as a conflict.
    EXPECT_EQ(test.prepared.conflicts.size(), 3U);
    const auto result =
        Zrk::finish(test.prepared, Zrk::ConflictPolicy::keepExisting, noDisplacing());
    EXPECT_EQ(result.placed, std::vector<std::string>{"R/new"});
    EXPECT_TRUE(result.problems.empty());
    // Keeping the existing items is not a problem to report, yet the archive must stay: it holds
    // the only archived copies of the three items that were not placed.
    EXPECT_FALSE(result.archiveDeleted);
    EXPECT_TRUE(isThere(test.archive));
    EXPECT_EQ(testing::readBytes(test.home / "R/changed"), testing::bytesOf("mine now"));
    EXPECT_EQ(testing::readBytes(test.home / "R/becameFolder/mine"), testing::bytesOf("mine"));
    EXPECT_EQ(testing::readBytes(test.home / "R/becameFile"), testing::bytesOf("a file of mine"));
    EXPECT_FALSE(isThere(test.prepared.staging));
}

TEST(ArchivePlacing, WithoutConflictsKeepingExistingItemsMergesAndDeletes) {
    ArchiveHome home;
    home.folder.makeFolder("home/Documents/R/sub");
    testing::writeText(home / "R/sub/same", "same");
    testing::writeText(home / "R/sub/new", "new");
    const std::string archive = home.archive("R");
    home.folder.makeFolder("home/Documents/R/sub");
    testing::writeText(home / "R/sub/same", "same");
    testing::writeText(home / "R/sub/mine", "mine");
    const auto prepared = Zrk::prepareExtraction(archive);
    EXPECT_TRUE(prepared.conflicts.empty());
    const auto result = Zrk::finish(prepared, Zrk::ConflictPolicy::keepExisting, noDisplacing());
    // R and R/sub exist already, so the placing goes down into them and lists only the file that
    // was missing. same is equal to the archived copy and mine is not in the archive, so nothing
    // in the archive is left without a copy on the disk and it can be deleted.
    EXPECT_EQ(result.placed, std::vector<std::string>{"R/sub/new"});
    EXPECT_TRUE(result.archiveDeleted);
    EXPECT_TRUE(result.problems.empty());
    EXPECT_TRUE(isThere(home / "R/sub/mine"));
}

TEST(ArchivePlacing, ReplacingMovesTheItemsInTheWayIntoTheQuarantine) {
    testing::QuarantineFixture quarantine;
    ArchiveHome unused;
    const std::string documents = quarantine.makeFolder("Documents");
    const auto at = [&](const std::string& rel) { return documents + "/" + rel; };
    std::filesystem::create_directories(at("R/becameFile"));
    testing::writeText(at("R/becameFile/inside"), "inside");
    testing::writeText(at("R/changed"), "archived");
    testing::writeText(at("R/same"), "same");
    testing::writeText(at("R/becameFolder"), "archived file");
    // Created directly instead of through ArchiveHome, because the items must lie in the home that
    // the quarantine's executor works on.
    const std::string archive = Zrk::create(at("R"), quarantine.home, nullptr, {}, "1.0").archive;
    std::filesystem::create_directories(at("R/becameFolder"));
    testing::writeText(at("R/becameFolder/mine"), "mine");
    testing::writeText(at("R/changed"), "mine now");
    testing::writeText(at("R/same"), "same");
    testing::writeText(at("R/becameFile"), "a file of mine");

    const auto prepared = Zrk::prepareExtraction(archive);
    // The clock is passed as a function, so the displacer reads the fixture's time when it is
    // called and not when it is made.
    const auto result = Zrk::finish(
        prepared, Zrk::ConflictPolicy::replace,
        Zrk::quarantineDisplacer(*quarantine.executor, [&] { return quarantine.clockNow; }));
    EXPECT_EQ(result.placed, (std::vector<std::string>{"R/becameFolder", "R/changed"}));
    // For becameFile the archive holds a folder where a file now lies. That replacement fails with
    // ENOTDIR and the file stays, while the other two items are still replaced. One item that
    // could not be placed is enough to keep the archive.
    ASSERT_EQ(result.problems.size(), 1U);
    EXPECT_EQ(result.problems[0],
              "“R/becameFile” could not be replaced: " + platform::errorMessage(ENOTDIR));
    EXPECT_FALSE(result.archiveDeleted);
    EXPECT_EQ(testing::readBytes(at("R/changed")), testing::bytesOf("archived"));
    EXPECT_EQ(testing::readBytes(at("R/becameFolder")), testing::bytesOf("archived file"));
    EXPECT_EQ(testing::readBytes(at("R/becameFile")), testing::bytesOf("a file of mine"));
    // What was replaced can be put back.
    const auto kept = quarantine.executor->items({QuarantineState::committed});
    std::set<std::string> originals;
    for (const auto& item : kept) {
        originals.insert(item.originalPath);
    }
    // same was never in the way and becameFile was not moved, so only the two items that were
    // really replaced are held in the quarantine, each under the path it came from.
    EXPECT_EQ(originals, (std::set<std::string>{at("R/becameFolder"), at("R/changed")}));
}

TEST(ArchivePlacing, ReplacingTakesOnlyListedConflictsThatKeptTheirType) {
    ArchiveHome home;
    home.folder.makeFolder("home/Documents/R");
    testing::writeText(home / "R/a", "archived a");
    testing::writeText(home / "R/b", "archived b");
    testing::writeText(home / "R/c", "archived c");
    const std::string archive = home.archive("R");
    home.folder.makeFolder("home/Documents/R");
    testing::writeText(home / "R/a", "mine a");
    testing::writeText(home / "R/b", "archived b");
    const auto prepared = Zrk::prepareExtraction(archive);
    // Only a is listed: b is equal to the archived copy and c does not exist yet. The changes
    // below therefore give one listed conflict of another type and two that were never listed.
    ASSERT_EQ(prepared.conflicts.size(), 1U);
    // After preparing: a becomes a folder, b changes, c appears.
    std::filesystem::remove(home / "R/a");
    home.folder.makeFolder("home/Documents/R/a");
    testing::writeText(home / "R/b", "mine b now");
    testing::writeText(home / "R/c", "mine c");
    std::vector<std::string> displaced;
    const auto result = Zrk::finish(prepared, Zrk::ConflictPolicy::replace,
                                    [&](const std::string& path) -> std::optional<std::string> {
                                        displaced.push_back(path);
                                        return std::nullopt;
                                    });
    // The items are refused before the displacer is asked, so nothing is moved away for a
    // replacement that will not happen. Consent to replace covers just the conflicts that were
    // known when the extraction was prepared.
    EXPECT_TRUE(displaced.empty());
    EXPECT_TRUE(result.placed.empty());
    const std::string changed = "the item there changed after the extraction was prepared.";
    EXPECT_EQ(result.problems,
              (std::vector<std::string>{"“R/a” could not be replaced: " + changed,
                                        "“R/b” could not be replaced: " + changed,
                                        "“R/c” could not be replaced: " + changed}));
    EXPECT_FALSE(result.archiveDeleted);
    EXPECT_EQ(testing::readBytes(home / "R/c"), testing::bytesOf("mine c"));
    EXPECT_EQ(testing::readBytes(home / "R/b"), testing::bytesOf("mine b now"));
}

TEST(ArchivePlacing, AnItemThatTakesThePlaceMeanwhileIsNeverOverwritten) {
    ArchiveHome home;
    home.folder.makeFolder("home/Documents/R");
    testing::writeText(home / "R/a", "archived a");
    const std::string archive = home.archive("R");
    home.folder.makeFolder("home/Documents/R");
    testing::writeText(home / "R/a", "mine a");
    const auto prepared = Zrk::prepareExtraction(archive);
    // The displacer moves the old file away as agreed, then writes a new one at the same path
    // before returning. The placing that follows must fail with EEXIST; a plain rename would
    // silently replace the new file.
    const auto result = Zrk::finish(prepared, Zrk::ConflictPolicy::replace,
                                    [&](const std::string& path) -> std::optional<std::string> {
                                        std::filesystem::rename(path, home / "moved a");
                                        testing::writeText(path, "arrived meanwhile");
                                        return std::nullopt;
                                    });
    EXPECT_EQ(result.problems, std::vector<std::string>{"“R/a” could not be replaced: " +
                                                        platform::errorMessage(EEXIST)});
    EXPECT_EQ(testing::readBytes(home / "R/a"), testing::bytesOf("arrived meanwhile"));
    EXPECT_FALSE(result.archiveDeleted);
}

TEST(ArchivePlacing, ASelectionPlacesTheFoldersOnTheWayAndKeepsTheArchive) {
    ArchiveHome home;
    home.folder.makeFolder("home/Documents/R/a/b");
    testing::writeText(home / "R/a/b/f", "f");
    testing::writeText(home / "R/g", "g");
    const std::string archive = home.archive("R");
    for (const auto& selection :
         {std::vector<std::string>{"R/a/b"}, std::vector<std::string>{"R"}}) {
        const auto prepared = Zrk::prepareExtraction(archive, selection);
        const auto result =
            Zrk::finish(prepared, Zrk::ConflictPolicy::keepExisting, noDisplacing());
        // R does not exist at the start of either round, so even the selection R/a/b is placed
        // from R downwards, with R and R/a as the folders on the way. g comes back only when R
        // itself is selected.
        EXPECT_EQ(result.placed, std::vector<std::string>{"R"});
        // Holds for the selection R as well, although it covers everything in the archive: giving
        // a selection at all keeps the archive.
        EXPECT_FALSE(result.archiveDeleted);
        EXPECT_TRUE(isThere(archive));
        EXPECT_TRUE(isThere(home / "R/a/b/f"));
        EXPECT_EQ(isThere(home / "R/g"), selection.front() == "R");
        // Clears the way for the next round, which would otherwise find R in place and have to
        // merge into it.
        std::filesystem::remove_all(home / "R");
    }
}

TEST(ArchivePlacing, DiscardingLeavesEverythingAsItWas) {
    ArchiveHome home;
    home.folder.makeFolder("home/Documents/R");
    testing::writeText(home / "R/f", "f");
    const std::string archive = home.archive("R");
    const auto before = testing::readBytes(archive);
    const auto prepared = Zrk::prepareExtraction(archive);
    Zrk::discard(prepared);
    // R was removed when it was archived, so it must still be absent after discarding; the archive
    // is compared byte for byte because it holds the only copy.
    EXPECT_FALSE(isThere(prepared.staging));
    EXPECT_FALSE(isThere(home / "R"));
    EXPECT_EQ(testing::readBytes(archive), before);
}

// Runs `body` in a child that dies at `_exit(0)` inside it, as a crash would end the process.
void crashIn(const std::function<void()>& body) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        body();
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the child did not reach its crash point";
}

TEST(ArchivePlacing, ACrashAtAnyStepLeavesTheArchiveOrTheItemWhole) {
    ArchiveHome home;
    home.folder.makeFolder("home/Documents/R");
    testing::writeText(home / "R/f", "archived");
    testing::writeText(home / "R/g", "g");
    // Read before the first run, since afterwards R lies under a hidden name.
    const auto archivedF = testing::readBytes(home / "R/f");

    // Creation: dying while checking or just before removing keeps the item, whole under the
    // hidden name it was checked at until the next run there puts it back; the archive, once
    // placed, reads back whole.
    for (const auto phase : {Zrk::Phase::checking, Zrk::Phase::removing}) {
        crashIn([&] {
            Zrk::create(home / "R", home.home, nullptr, {}, "1.0", nullptr,
                        [&](Zrk::Phase reported, std::int64_t, std::int64_t) {
                            if (reported == phase) {
                                ::_exit(0);
                            }
                        });
        });
        EXPECT_FALSE(testing::isThere(home / "R"));
        // Also prepares the next round, which needs R back under its own name to archive it again.
        // After the round that dies in the removing phase, both R and R.zrk are there, and the
        // steps below rely on that.
        Zrk::removeAbandonedWork(home.documents);
        EXPECT_EQ(testing::readBytes(home / "R/f"), archivedF);
        if (phase == Zrk::Phase::removing) {
            testing::RecordingSink sink;
            Zrk::decode(home / "R.zrk", sink);
            EXPECT_EQ(sink.entries.size(), 4U);
        }
    }
    const std::string archive = home / "R.zrk";
    const auto archiveBytes = testing::readBytes(archive);

    // Extraction: dying while data is written changes nothing but a hidden working folder.
    testing::writeText(home / "R/f", "mine");
    crashIn([&] {
        Zrk::prepareExtraction(archive, std::nullopt, nullptr,
                               [](Zrk::Phase, std::int64_t done, std::int64_t) {
                                   // Waits until some data has been written, so the process dies
                                   // with a half-filled working folder and not before the work has
                                   // begun.
                                   if (done > 0) {
                                       ::_exit(0);
                                   }
                               });
    });
    EXPECT_EQ(testing::readBytes(archive), archiveBytes);
    EXPECT_EQ(testing::readBytes(home / "R/f"), testing::bytesOf("mine"));
    for (const auto& working : home.workingFolders()) {
        // The dead child could not remove its own working folder, so it is cleared here before the
        // next extraction.
        std::filesystem::remove_all(working);
    }

    // Placing: dying while the item in the way is being displaced keeps it and the archive.
    crashIn([&] {
        // f holds “mine” where the archive has “archived”, so it is a listed conflict and the
        // displacer is called. Without that conflict the child would return from finish and exit
        // with 1, which crashIn reports as a failure.
        const auto prepared = Zrk::prepareExtraction(archive);
        Zrk::finish(prepared, Zrk::ConflictPolicy::replace,
                    [](const std::string&) -> std::optional<std::string> { ::_exit(0); });
    });
    EXPECT_EQ(testing::readBytes(archive), archiveBytes);
    EXPECT_EQ(testing::readBytes(home / "R/f"), testing::bytesOf("mine"));
}

} // namespace
} // namespace orvane
