#include "ArchiveExtractionSupport.hpp"
#include "OrvaneStorage/Archive/ArchivePlacing.hpp"
#include "OrvaneStorage/Archive/ArchiveWork.hpp"
#include "OrvaneStorage/Archive/ArchiveWorkRegister.hpp"
#include "Support/KilledArchiveRun.hpp"

#include <sys/stat.h>

namespace orvane {
namespace {

namespace Zrk = ZrkArchive;
using testing::ArchiveHome;
using testing::killedAt;
using testing::workItems;

// Two items to archive, each a folder with a file of a few hundred kilobytes.
void makeItems(const ArchiveHome& home) {
    for (const char* name : {"First", "Second"}) {
        home.folder.makeFolder(std::string("home/Documents/") + name);
        testing::writeText(home / (std::string(name) + "/data.bin"), std::string(300000, 'k'));
    }
}

TEST(ArchiveAbandonedWork, TheNamesOfWorkingItemsAreKnownAndNoOthers) {
    const struct {
        const char* name;
        bool work;
    } cases[] = {
        {".Photos.zrk-partial-0a1b2c3d", true},
        {".kestrin-extract-0a1b2c3d", true},
        {".a b.zrk-partial-ffffffff", true},
        {"Photos.zrk-partial-0a1b2c3d", false},
        {"..zrk-partial-0a1b2c3d", false},
        {".Photos.zrk-partial-0A1B2C3D", true},
        {".Photos.zrk-partial-0a1b2c3g", false},
        {".Photos.zrk-partial-0a1b2c3", false},
        {".kestrin-extract-0a1b2c3d9", false},
        {".kestrin-extract-", false},
        {"Photos.zrk", false},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(Zrk::isWorkName(testCase.name), testCase.work) << testCase.name;
    }
}

TEST(ArchiveAbandonedWork, AKilledArchiveLeavesAPartialFileTheNextArchiveThereRemoves) {
    ArchiveHome home;
    makeItems(home);
    killedAt(Zrk::Phase::writing, [&](const Zrk::Progress& progress) {
        Zrk::create(home / "First", home.home, nullptr, {}, "1.0", nullptr, progress);
    });
    const auto left = workItems(home.documents);
    ASSERT_EQ(left.size(), 1U);
    EXPECT_TRUE(left[0].starts_with(".First.zrk-partial-")) << left[0];
    // The item is whole, under the hidden name it was packed from.
    EXPECT_FALSE(testing::isThere(home / "First"));
    EXPECT_TRUE(testing::isThere(
        home / (".First.zrk-aside-" + left[0].substr(left[0].size() - 8) + "/data.bin")));

    home.archive("Second");
    EXPECT_TRUE(workItems(home.documents).empty());
    EXPECT_TRUE(testing::isThere(home / "Second.zrk"));
    EXPECT_TRUE(testing::isThere(home / "First/data.bin"));
}

TEST(ArchiveAbandonedWork, AKilledExtractionLeavesAFolderTheNextExtractionThereRemoves) {
    ArchiveHome home;
    makeItems(home);
    const std::string archive = home.archive("First");
    killedAt(Zrk::Phase::extracting, [&](const Zrk::Progress& progress) {
        Zrk::prepareExtraction(archive, std::nullopt, nullptr, progress);
    });
    ASSERT_EQ(home.workingFolders().size(), 1U);

    const Zrk::Prepared prepared = Zrk::prepareExtraction(archive);
    EXPECT_EQ(home.workingFolders(), std::vector<std::string>{prepared.staging});
    // A run still going holds its folder: a sweep now leaves it alone.
    EXPECT_EQ(Zrk::removeAbandonedWork(home.documents).removed, 0U);
    EXPECT_TRUE(testing::isThere(prepared.staging + "/First/data.bin"));
    Zrk::discard(prepared);
    EXPECT_TRUE(home.workingFolders().empty());
}

TEST(ArchiveAbandonedWork, TheStartUpSweepRemovesWhatKilledRunsLeftInTheFoldersTheyNoted) {
    ArchiveHome home;
    makeItems(home);
    // In folders of their own: a later run in the same folder would clear the earlier one.
    home.folder.makeFolder("home/Documents/Shelf/Kept");
    testing::writeText(home / "Shelf/Kept/data.bin", std::string(300000, 's'));
    const std::string shelf = home / "Shelf";
    const std::string data = home.folder / "data";
    std::filesystem::create_directories(data);
    const Zrk::ArchiveWorkRegister work(data);
    const std::string archive = home.archive("Shelf/Kept");
    work.note(home.documents);
    work.note(shelf);
    work.note(home.documents);
    killedAt(Zrk::Phase::writing, [&](const Zrk::Progress& progress) {
        Zrk::create(home / "First", home.home, nullptr, {}, "1.0", nullptr, progress);
    });
    killedAt(Zrk::Phase::extracting, [&](const Zrk::Progress& progress) {
        Zrk::prepareExtraction(archive, std::nullopt, nullptr, progress);
    });
    ASSERT_EQ(workItems(home.documents).size(), 1U);
    ASSERT_EQ(workItems(shelf).size(), 1U);

    // The partial file and the working folder go; the item packed from its hidden name comes
    // back under its own, which is no work that went.
    EXPECT_EQ(work.sweep().removed, 2U);
    EXPECT_TRUE(testing::isThere(home / "First/data.bin"));
    EXPECT_TRUE(workItems(home.documents).empty());
    EXPECT_TRUE(workItems(shelf).empty());
    EXPECT_EQ(testing::readBytes(data + "/archive-work"), testing::bytesOf(""));
    EXPECT_EQ(work.sweep().removed, 0U);
}

// A note is forgotten once its folder holds no work, and kept while what is at its path may
// not be its folder: gone, or another folder (a stick's mount point while the stick is out).
// A note of an earlier version, without the folder's identity, is forgotten when it is gone.
TEST(ArchiveAbandonedWork, ANoteStaysWhileItsFolderIsAwayAndGoesOnceItHoldsNoWork) {
    ArchiveHome home;
    const std::string data = home.folder / "data";
    std::filesystem::create_directories(data);
    const std::string gone = home.documents + "/gone";
    struct stat status {};
    ASSERT_EQ(::stat(home.documents.c_str(), &status), 0);
    const std::string identity =
        "@" + std::to_string(status.st_dev) + " " + std::to_string(status.st_ino) + "\n";
    const std::string another =
        "@" + std::to_string(status.st_dev) + " " + std::to_string(status.st_ino + 1) + "\n";
    const struct {
        std::string note;
        bool kept;
    } cases[] = {
        {gone + "\n", false},
        {"@1 2\n" + gone + "\n", true},
        {home.documents + "\n", false},
        {identity + home.documents + "\n", false},
        {another + home.documents + "\n", true},
    };
    for (const auto& testCase : cases) {
        testing::writeText(data + "/archive-work", testCase.note);
        Zrk::ArchiveWorkRegister(data).sweep();
        EXPECT_EQ(testing::readBytes(data + "/archive-work"),
                  testing::bytesOf(testCase.kept ? testCase.note : ""))
            << testCase.note;
    }
}

// The folder a file item waits in for its last read goes once its run is over and it is
// empty: one that holds a file kept there, or whose run still has the item aside, stays.
TEST(ArchiveAbandonedWork, AnEmptyFolderOfAFileItemsRemovalIsSwept) {
    const struct {
        const char* name;
        const char* holds;
        const char* besideIt;
        bool swept;
    } cases[] = {
        {".notes.txt.zrk-removing-0a1b2c3d", nullptr, nullptr, true},
        {".notes.txt.zrk-removing-0a1b2c3d", "notes.txt", nullptr, false},
        {".notes.txt.zrk-removing-0a1b2c3d", nullptr, ".notes.txt.zrk-aside-0a1b2c3d", false},
        {".notes.txt.zrk-removing-0a1b2c3d", nullptr, ".notes.txt.zrk-aside-ffffffff", true},
        {".zrk-removing-0a1b2c3d", nullptr, nullptr, false},
        {".notes.txt.zrk-removing-0a1b2c3", nullptr, nullptr, false},
    };
    for (const auto& testCase : cases) {
        ArchiveHome home;
        home.folder.makeFolder(std::string("home/Documents/") + testCase.name);
        if (testCase.holds != nullptr) {
            testing::writeText(home / (std::string(testCase.name) + "/" + testCase.holds), "kept");
        }
        if (testCase.besideIt != nullptr) {
            testing::writeText(home / testCase.besideIt, "aside");
        }
        const auto work = Zrk::removeAbandonedWork(home.documents);
        EXPECT_EQ(testing::isThere(home / testCase.name), !testCase.swept)
            << testCase.name << " " << (testCase.holds ? testCase.holds : "")
            << (testCase.besideIt ? testCase.besideIt : "");
        EXPECT_EQ(work.removed, testCase.swept ? 1U : 0U) << testCase.name;
    }
}

// Where every name it could come back under is taken, the item stays hidden and the answer
// names it, with why; nothing that holds one of those names is touched.
TEST(ArchiveAbandonedWork, AnItemAsideThatCannotComeBackIsNamed) {
    ArchiveHome home;
    home.folder.makeFolder("home/Documents/.Photos.zrk-aside-0a1b2c3d");
    testing::writeText(home / ".Photos.zrk-aside-0a1b2c3d/a.jpg", "a");
    testing::writeText(home / "Photos", "new");
    for (int number = 1; number <= 100; ++number) {
        testing::writeText(home / Zrk::keptName("Photos", number), "taken");
    }
    const auto work = Zrk::removeAbandonedWork(home.documents);
    ASSERT_EQ(work.hidden.size(), 1U);
    EXPECT_TRUE(work.restored.empty());
    EXPECT_TRUE(work.kept.empty());
    ASSERT_EQ(work.sentences().size(), 1U);
    EXPECT_EQ(work.sentences().front(),
              "An archive of “" + home.documents +
                  "/Photos” was interrupted, and what it had "
                  "set aside stays hidden as “" +
                  home.documents +
                  "/.Photos.zrk-aside-0a1b2c3d”, "
                  "since it could not be put back: “Photos” and every name it could come back "
                  "under are taken. Give it a name of your own to have it back.");
    EXPECT_TRUE(testing::isThere(home / ".Photos.zrk-aside-0a1b2c3d/a.jpg"));
    EXPECT_EQ(testing::readBytes(home / Zrk::keptName("Photos", 100)), testing::bytesOf("taken"));
}

} // namespace
} // namespace orvane
