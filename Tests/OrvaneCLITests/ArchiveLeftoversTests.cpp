#include "KestrinSession.hpp"
#include "OrvaneStorage/Archive/ArchiveCreation.hpp"
#include "OrvaneStorage/Archive/ArchiveError.hpp"
#include "OrvaneStorage/Archive/ArchiveExtraction.hpp"
#include "OrvaneStorage/Archive/ArchiveWork.hpp"
#include "OrvaneStorage/Archive/ArchiveWorkRegister.hpp"
#include "OrvaneStorage/Index/StorageIndex.hpp"
#include "Platform/FileDescriptor.hpp"
#include "StickInHome.hpp"
#include "Support/KilledArchiveRun.hpp"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

namespace orvane::testing {
namespace {

namespace Zrk = ZrkArchive;

// A run killed part-way, as the tool would have started it: its folder noted first.
void killedAt(const KestrinSession& session, const std::string& folder, Zrk::Phase phase,
              const std::function<void(const Zrk::Progress&)>& run) {
    std::filesystem::create_directories(session.dataFolder());
    orvane::testing::killedAt(phase, [&](const Zrk::Progress& progress) {
        Zrk::ArchiveWorkRegister(session.dataFolder()).note(folder);
        run(progress);
    });
}

class ArchiveLeftoversTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"project", "photos"}) {
            session.writeFile(documents + "/" + name + "/data.bin", std::string(300000, 'p'));
        }
    }

    void killArchiving(const std::string& name) {
        killedAt(session, documents, Zrk::Phase::writing, [&](const Zrk::Progress& progress) {
            Zrk::create(documents + "/" + name, session.home(), nullptr, {}, "1", nullptr,
                        progress);
        });
    }
    void killExtracting(const std::string& archive) const {
        killedAt(session, documents, Zrk::Phase::extracting, [&](const Zrk::Progress& progress) {
            Zrk::prepareExtraction(archive, std::nullopt, nullptr, progress);
        });
    }

    KestrinSession session;
    std::string documents = session.home() + "/Documents";
};

TEST_F(ArchiveLeftoversTest, TheStartUpRecoveryOfACommandRemovesWhatKilledRunsLeft) {
    // In folders of their own: a later run in the same folder would clear the earlier one.
    const std::string shelf = session.home() + "/Shelf";
    session.writeFile(shelf + "/kept/data.bin", std::string(300000, 's'));
    const std::string archive =
        Zrk::create(shelf + "/kept", session.home(), nullptr, {}, "1").archive;
    killedAt(session, shelf, Zrk::Phase::extracting, [&](const Zrk::Progress& progress) {
        Zrk::prepareExtraction(archive, std::nullopt, nullptr, progress);
    });
    killArchiving("project");
    ASSERT_EQ(workItems(documents).size(), 1U);
    ASSERT_EQ(workItems(shelf).size(), 1U);

    const auto status = session.run({"status"});
    EXPECT_EQ(status.status, 0) << status.out << status.err;
    EXPECT_TRUE(workItems(documents).empty());
    EXPECT_TRUE(workItems(shelf).empty());
    EXPECT_NE(status.err.find("Removed 2 unfinished archive files that a stopped run left "
                              "behind."),
              std::string::npos)
        << status.err;
    EXPECT_EQ(KestrinSession::readFile(documents + "/project/data.bin"), std::string(300000, 'p'));
}

// A run killed while the folder lay aside, the folder made anew before the next command: the
// command's start-up puts the old one back under a kept name and says so, for status as for
// a new archive of the same path.
TEST_F(ArchiveLeftoversTest, AFolderLeftAsideWhoseNameWasMadeAnewComesBackUnderAKeptName) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"status"},
          std::vector<std::string>{"archive", documents + "/project", "--confirm"}}) {
        const std::string project = documents + "/project";
        killedAt(session, documents, Zrk::Phase::checking, [&](const Zrk::Progress& progress) {
            Zrk::create(project, session.home(), nullptr, {}, "1", nullptr, progress);
        });
        ASSERT_FALSE(std::filesystem::exists(project)) << command.front();
        session.writeFile(project + "/new.txt", "made anew");
        const std::string kept = project + " (kept from an interrupted archive)";

        const auto run = session.run(command);
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        EXPECT_NE(run.err.find("An archive of “" + project + "” was interrupted"),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find("is back as “" + kept + "”. Look through it"), std::string::npos)
            << run.err;
        EXPECT_EQ(KestrinSession::readFile(kept + "/data.bin"), std::string(300000, 'p'))
            << command.front();
        std::filesystem::remove_all(kept);
        std::filesystem::remove_all(project);
        std::filesystem::remove(project + ".zrk");
        session.writeFile(project + "/data.bin", std::string(300000, 'p'));
    }
}

TEST_F(ArchiveLeftoversTest, TheNextArchiveAndExtractionInTheFolderRemoveWhatKilledOnesLeft) {
    killArchiving("project");
    ASSERT_EQ(workItems(documents).size(), 1U);
    const auto archived = session.run({"archive", documents + "/photos", "--confirm"});
    ASSERT_EQ(archived.status, 0) << archived.out << archived.err;
    EXPECT_TRUE(workItems(documents).empty());

    killExtracting(documents + "/photos.zrk");
    ASSERT_EQ(workItems(documents).size(), 1U);
    const auto extracted =
        session.run({"archive", "extract", documents + "/photos.zrk", "--confirm"});
    ASSERT_EQ(extracted.status, 0) << extracted.out << extracted.err;
    EXPECT_TRUE(workItems(documents).empty());
    EXPECT_EQ(KestrinSession::readFile(documents + "/photos/data.bin"), std::string(300000, 'p'));
}

// Killed runs that no note leads to: the scan meets what they set aside, puts it back under
// its name, or under a kept name where that was made anew, removes the partial archives, says
// so, and the index shows the folders as they are now.
TEST_F(ArchiveLeftoversTest, AScanPutsBackWhatKilledArchivesSetAsideWhereNoNoteLeads) {
    // In folders of their own: a later run in the same folder would clear the earlier one.
    const std::string shelf = session.home() + "/Shelf";
    session.writeFile(shelf + "/project/data.bin", std::string(300000, 'p'));
    for (const auto& folder : {documents + "/photos", shelf + "/project"}) {
        orvane::testing::killedAt(Zrk::Phase::checking, [&](const Zrk::Progress& progress) {
            Zrk::create(folder, session.home(), nullptr, {}, "1", nullptr, progress);
        });
    }
    ASSERT_FALSE(std::filesystem::exists(documents + "/photos"));
    ASSERT_EQ(workItems(documents).size() + workItems(shelf).size(), 2U);
    session.writeFile(shelf + "/project/new.txt", "made anew");
    const std::string kept = shelf + "/project (kept from an interrupted archive)";

    const auto scan = session.run({"scan"});
    ASSERT_EQ(scan.status, 0) << scan.out << scan.err;
    EXPECT_NE(scan.err.find(Zrk::restoredSentence(documents + "/photos")), std::string::npos)
        << scan.err;
    EXPECT_NE(scan.err.find("is back as “" + kept + "”"), std::string::npos) << scan.err;
    EXPECT_NE(scan.err.find("Removed 2 unfinished archive files"), std::string::npos) << scan.err;
    EXPECT_TRUE(workItems(documents).empty());
    EXPECT_TRUE(workItems(shelf).empty());
    EXPECT_EQ(KestrinSession::readFile(documents + "/photos/data.bin"), std::string(300000, 'p'));
    EXPECT_EQ(KestrinSession::readFile(kept + "/data.bin"), std::string(300000, 'p'));
    EXPECT_EQ(KestrinSession::readFile(shelf + "/project/new.txt"), "made anew");

    const StorageIndex index(std::filesystem::path(session.dataFolder()) / "storage-index.sqlite");
    EXPECT_TRUE(index.item(documents + "/photos"));
    EXPECT_TRUE(index.item(kept));
    EXPECT_TRUE(index.search(".zrk-", std::nullopt, 0, 10).empty());

    const auto again = session.run({"scan"});
    EXPECT_EQ(again.err.find("interrupted"), std::string::npos) << again.err;
}

// Work still going, in another program: its partial archive is held, and its item aside too
// once the run has locked that; no listing or scan touches either. Once nobody holds them,
// the next one puts the item back.
TEST_F(ArchiveLeftoversTest, AnItemAsideWhoseRunIsGoingIsLeftAloneUntilNobodyHoldsIt) {
    const std::string aside = documents + "/.photos.zrk-aside-0A1B2C3D";
    const std::string partial = documents + "/.photos.zrk-partial-0A1B2C3D";
    std::filesystem::rename(documents + "/photos", aside);
    session.writeFile(partial, "half an archive");
    int other = 0;
    for (const bool itemLocked : {false, true}) {
        for (const std::string_view command : {"scan", "archive"}) {
            const std::string held = itemLocked ? "item and partial" : "partial";
            const platform::FileDescriptor partialLock(
                ::open(partial.c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_EQ(::flock(partialLock.get(), LOCK_EX), 0);
            const platform::FileDescriptor itemLock(
                itemLocked ? ::open(aside.c_str(), O_RDONLY | O_CLOEXEC) : -1);
            ASSERT_TRUE(!itemLocked || ::flock(itemLock.get(), LOCK_EX) == 0);
            const std::string file = documents + "/other-" + std::to_string(++other) + ".txt";
            session.writeFile(file, "other");
            const auto run = command == "scan" ? session.run({"scan"})
                                               : session.run({"archive", file, "--confirm"});
            EXPECT_EQ(run.status, 0) << run.out << run.err;
            EXPECT_EQ(run.err.find("interrupted"), std::string::npos) << held << run.err;
            EXPECT_TRUE(std::filesystem::exists(aside)) << held << " " << command;
            EXPECT_TRUE(std::filesystem::exists(partial)) << held << " " << command;
            EXPECT_FALSE(std::filesystem::exists(documents + "/photos"));
        }
    }

    const auto scan = session.run({"scan"});
    EXPECT_NE(scan.err.find(Zrk::restoredSentence(documents + "/photos")), std::string::npos)
        << scan.err;
    EXPECT_EQ(KestrinSession::readFile(documents + "/photos/data.bin"), std::string(300000, 'p'));
    EXPECT_FALSE(std::filesystem::exists(partial));
}

// A stick in the home folder, exFAT or FAT mounted through FUSE, pulled out while a folder on
// it is archived: its FUSE daemon ends at the start of a phase of the run.
class PulledStickTest : public StickInHome {
protected:
    void SetUp() override {
        StickInHome::SetUp();
        if (IsSkipped()) {
            return;
        }
        session.writeFile(stick + "/Photos/a.jpg", photo);
        session.writeFile(stick + "/Photos/b.jpg", "b");
        std::filesystem::create_directories(session.dataFolder());
    }

    struct Ending {
        std::optional<Zrk::CreateResult> result;
        std::string error;
    };

    // Archives the folder as the tool does, its folder noted first, and pulls the stick as
    // `phase` begins.
    Ending archivePulledAt(Zrk::Phase phase) {
        Zrk::ArchiveWorkRegister(session.dataFolder()).note(stick);
        bool pulled = false;
        const auto pull = [&](Zrk::Phase now, std::int64_t, std::int64_t) {
            if (now == phase && !pulled) {
                // What the volume was told so far has reached it, as on a stick pulled a
                // moment later.
                const int fd = ::open(stick.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                ::fsync(fd);
                ::close(fd);
                pulled = volume->stopAnswering();
            }
        };
        Ending ending;
        try {
            ending.result =
                Zrk::create(stick + "/Photos", session.home(), nullptr, {}, "1", nullptr, pull);
        } catch (const Zrk::ArchiveError& error) {
            ending.error = error.what();
        }
        EXPECT_TRUE(pulled);
        return ending;
    }

    // Commands while the stick is out, first with its dead mount still there, then with the
    // empty folder it was mounted on, which holds no work and is not the folder noted; then
    // the stick back, and a command.
    void pullOutAndPutBack() {
        for (const bool mountGone : {false, true}) {
            if (mountGone) {
                volume->unmount();
            }
            const auto run = session.run({"quarantine", "list"});
            EXPECT_EQ(run.status, 0) << run.out << run.err;
        }
        ASSERT_TRUE(volume->mountAgain());
        const auto back = session.run({"quarantine", "list"});
        EXPECT_EQ(back.status, 0) << back.out << back.err;
    }

    bool photosAreWhole() const {
        return KestrinSession::readFile(stick + "/Photos/a.jpg") == photo &&
               KestrinSession::readFile(stick + "/Photos/b.jpg") == "b";
    }

    std::string photo = std::string(200000, 'a');
};

TEST_P(PulledStickTest, PulledWhileWritingTheFolderIsBackOnceTheStickIsAndNoPartialStays) {
    const auto ending = archivePulledAt(Zrk::Phase::writing);
    ASSERT_FALSE(ending.result);
    EXPECT_NE(ending.error.find("Writing the archive failed: the volume stopped answering ("),
              std::string::npos)
        << ending.error;
    EXPECT_EQ(ending.error.find("something new took the name"), std::string::npos) << ending.error;

    pullOutAndPutBack();
    EXPECT_EQ(names(), std::vector<std::string>{"Photos"});
    EXPECT_TRUE(photosAreWhole());
    // Its note is done with.
    EXPECT_EQ(KestrinSession::readFile(session.dataFolder() + "/archive-work"), "");
}

// The archive is in place; what the removal could not take is not told as removed, and is
// back once the stick is.
TEST_P(PulledStickTest, PulledWhileRemovingTheOriginalIsNotRemovedAndComesBack) {
    const auto ending = archivePulledAt(Zrk::Phase::removing);
    ASSERT_TRUE(ending.result) << ending.error;
    EXPECT_FALSE(ending.result->removedOriginal);
    ASSERT_EQ(ending.result->problems.size(), 1U);
    EXPECT_NE(ending.result->problems.front().find("the volume stopped answering"),
              std::string::npos)
        << ending.result->problems.front();

    pullOutAndPutBack();
    EXPECT_EQ(names(), (std::vector<std::string>{"Photos", "Photos.zrk"}));
    EXPECT_TRUE(photosAreWhole());
}

// The note of the run lost (or the stick mounted again at another place, where no note
// leads): once the stick is back, a command that lists the folder (an archive of another item
// in it) puts the folder back, or under a kept name where it was made anew meanwhile, removes
// the partial archive and says so.
TEST_P(PulledStickTest, WithoutItsNoteTheFolderIsBackOnceACommandListsItsFolder) {
    const bool setAside = GetParam() == TestVolume::Kind::exfatFuse; // fusefat leaves it in place
    for (const bool madeAnew : {false, true}) {
        if (madeAnew && !setAside) {
            continue;
        }
        SCOPED_TRACE(madeAnew ? "made anew" : "name free");
        session.writeFile(stick + "/Notes.txt", "notes");
        ASSERT_FALSE(archivePulledAt(Zrk::Phase::writing).result);
        std::filesystem::remove(session.dataFolder() + "/archive-work");
        volume->unmount();
        ASSERT_TRUE(volume->mountAgain());
        const auto idle = session.run({"quarantine", "list"});
        EXPECT_EQ(idle.status, 0) << idle.out << idle.err;
        // Nothing led there: still hidden (exFAT) or beside its partial archive (FAT).
        ASSERT_EQ(names().size(), 3U) << ::testing::PrintToString(names());
        if (madeAnew) {
            session.writeFile(stick + "/Photos/new.txt", "new");
        }

        const auto run = session.run({"archive", stick + "/Notes.txt", "--confirm"});
        EXPECT_EQ(run.status, 0) << run.out << run.err;
        const std::string kept = "Photos (kept from an interrupted archive)";
        std::vector<std::string> left{"Notes.txt.zrk", "Photos"};
        if (madeAnew) {
            left.push_back(kept);
        }
        EXPECT_EQ(names(), left);
        if (madeAnew) {
            EXPECT_EQ(KestrinSession::readFile(stick + "/" + kept + "/a.jpg"), photo);
            EXPECT_NE(run.err.find("is back as “" + stick + "/" + kept + "”"), std::string::npos)
                << run.err;
            std::filesystem::remove_all(stick + "/" + kept);
            std::filesystem::remove(stick + "/Photos/new.txt");
        } else if (setAside) {
            EXPECT_NE(run.err.find(Zrk::restoredSentence(stick + "/Photos")), std::string::npos)
                << run.err;
        }
        EXPECT_NE(run.err.find("Removed 1 unfinished archive file"), std::string::npos) << run.err;
        EXPECT_TRUE(madeAnew || photosAreWhole());
        std::filesystem::remove(stick + "/Notes.txt.zrk");
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, PulledStickTest,
                         ::testing::Values(TestVolume::Kind::exfatFuse, TestVolume::Kind::fatFuse),
                         ::testing::PrintToStringParamName());

} // namespace
} // namespace orvane::testing
