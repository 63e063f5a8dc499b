#include "ArchiveTestSupport.hpp"
#include "OrvaneStorage/Archive/ArchiveCreation.hpp"
#include "OrvaneStorage/Archive/ArchiveExtraction.hpp"
#include "OrvaneStorage/Archive/ArchivePlacing.hpp"
#include "OrvaneStorage/Archive/ArchiveWork.hpp"
#include "OrvaneStorage/Archive/Internal/ItemAside.hpp"
#include "OrvaneStorage/Safety/OpenFiles.hpp"
#include "Support/KilledArchiveRun.hpp"
#include "Support/MappingChild.hpp"
#include "Support/TemporaryFolder.hpp"
#include "Support/TestVolume.hpp"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace orvane {
namespace {

using testing::TemporaryFolder;
namespace Zrk = ZrkArchive;

const std::string keptChanged = "The original could not be removed completely: “Docs/z.txt” "
                                "changed after it was archived, so it was kept as it is now (the "
                                "archive holds it as it was).";

// Where the item being archived in `folder` lies while it is aside; empty when nothing is.
std::string asideIn(const std::string& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (Zrk::isAsideName(entry.path().filename().string())) {
            return entry.path().string();
        }
    }
    return "";
}

// Writes `text` over the file's bytes in place (same inode), then puts its modification
// time back: only the change time, and the bytes, tell.
void rewriteKeepingTime(const std::string& path, const std::string& text) {
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0) << path;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::futimens(fd, times), 0);
    ::close(fd);
}

// A folder Docs with two files in a home folder, written a while before it is archived.
struct Home {
    TemporaryFolder folder;
    std::string home;
    std::string item;

    explicit Home(std::string at = "") {
        home = at.empty() ? folder / "home" : at;
        item = home + "/Docs";
        std::filesystem::create_directories(item);
        testing::writeText(item + "/a.txt", "first");
        testing::writeText(item + "/z.txt", "last");
    }

    void settle() const { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); }

    // Archives the item, calling `atPhase` once at the first report of `phase`.
    Zrk::CreateResult create(
        Zrk::Phase phase, const std::function<void()>& atPhase,
        const std::shared_ptr<const platform::EntryCalls>& entries = platform::EntryCalls::shared(),
        const std::set<std::string>& open = {}) const {
        bool called = false;
        return Zrk::create(
            item, home, nullptr, open, "1.0", nullptr,
            [&](Zrk::Phase reported, std::int64_t, std::int64_t) {
                if (reported == phase && !called) {
                    called = true;
                    atPhase();
                }
            },
            entries);
    }

    // What the archive holds at `rel`, extracted into a folder of its own.
    std::string archived(const std::string& archive, const std::string& rel) const {
        TemporaryFolder out;
        const std::string copy = out / "copy.zrk";
        std::filesystem::copy_file(archive, copy);
        const auto prepared = Zrk::prepareExtraction(copy);
        const auto bytes = testing::readBytes(prepared.staging + "/" + rel);
        Zrk::discard(prepared);
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST(ArchiveRemoval, FromPackingToRemovalTheItemIsAsideSoItsOldPathReachesNothing) {
    Home home;
    home.settle();
    std::vector<std::string> seen;
    const auto result = home.create(Zrk::Phase::removing, [&] {
        seen.push_back(asideIn(home.home));
        EXPECT_FALSE(std::filesystem::exists(home.item));
        // A program writing by the old path finds nothing to write into.
        EXPECT_LT(::open((home.item + "/z.txt").c_str(), O_WRONLY | O_CLOEXEC), 0);
        EXPECT_EQ(errno, ENOENT);
    });
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_TRUE(std::filesystem::path(seen[0]).filename().string().starts_with(".Docs.zrk-aside-"))
        << seen[0];
    EXPECT_TRUE(result.problems.empty()) << result.problems.front();
    EXPECT_TRUE(result.removedOriginal);
    EXPECT_FALSE(std::filesystem::exists(seen[0]));
    EXPECT_FALSE(std::filesystem::exists(home.item));
    EXPECT_EQ(home.archived(result.archive, "Docs/z.txt"), "last");
}

// Whatever changes a checked file before its removal, even keeping its size and times, keeps
// it under the item's name as it is now, beside an archive that holds it as it was.
TEST(ArchiveRemoval, AFileChangedAfterTheCheckIsKeptAsItIsNowAndTheRestRemoved) {
    struct Case {
        const char* name;
        std::function<void(const std::string& file)> change;
        std::string now;
    };
    const std::vector<Case> cases{
        {"written in place, its time put back",
         [](const std::string& file) { rewriteKeepingTime(file, "LAST"); }, "LAST"},
        {"replaced by a file of the same size carrying its time",
         [](const std::string& file) {
             struct stat before {};
             ::lstat(file.c_str(), &before);
             const std::string other = file + ".new";
             testing::writeText(other, "LaSt");
             const struct timespec times[2] = {before.st_atim, before.st_mtim};
             ::utimensat(AT_FDCWD, other.c_str(), times, 0);
             ::rename(other.c_str(), file.c_str());
         },
         "LaSt"},
        {"grown", [](const std::string& file) { testing::writeText(file, "last and more"); },
         "last and more"},
    };
    for (const auto& testCase : cases) {
        Home home;
        home.settle();
        const auto result = home.create(Zrk::Phase::removing,
                                        [&] { testCase.change(asideIn(home.home) + "/z.txt"); });
        ASSERT_EQ(result.problems.size(), 1U) << testCase.name;
        EXPECT_EQ(result.problems.front(), keptChanged) << testCase.name;
        EXPECT_FALSE(result.removedOriginal) << testCase.name;
        EXPECT_EQ(testing::readBytes(home.item + "/z.txt"), testing::bytesOf(testCase.now))
            << testCase.name;
        EXPECT_FALSE(std::filesystem::exists(home.item + "/a.txt")) << testCase.name;
        EXPECT_EQ(asideIn(home.home), "") << testCase.name;
        EXPECT_EQ(home.archived(result.archive, "Docs/z.txt"), "last") << testCase.name;
    }
}

// A run stopped (SIGSTOP) as soon as its archive is in place; meanwhile a large file of the
// item is written in place with its time put back; then the run goes on.
TEST(ArchiveRemoval, ARunStoppedOnceItsArchiveIsInPlaceRemovesNothingWrittenMeanwhile) {
    TemporaryFolder folder;
    const std::string home = folder / "home";
    const std::string item = home + "/v";
    std::filesystem::create_directories(item);
    for (int index = 0; index < 1500; ++index) {
        testing::writeText(item + "/f" + std::to_string(index), "small " + std::to_string(index));
    }
    const std::string before(1536 * 1024, 'a');
    testing::writeText(item + "/a", before);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            bool stopped = false;
            const auto result =
                Zrk::create(item, home, nullptr, {}, "1.0", nullptr,
                            [&stopped](Zrk::Phase phase, std::int64_t, std::int64_t) {
                                if (phase == Zrk::Phase::removing && !stopped) {
                                    stopped = true;
                                    ::raise(SIGSTOP);
                                }
                            });
            ::_exit(result.problems.size() == 1 && !result.removedOriginal ? 0 : 1);
        } catch (...) {
            ::_exit(2);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, WUNTRACED), child);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    EXPECT_TRUE(std::filesystem::exists(home + "/v.zrk"));
    EXPECT_FALSE(std::filesystem::exists(item));
    rewriteKeepingTime(asideIn(home) + "/a", "changed");
    ::kill(child, SIGCONT);
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    const auto now = testing::readBytes(item + "/a");
    EXPECT_EQ(std::string(now.begin(), now.begin() + 7), "changed");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(item),
                            std::filesystem::directory_iterator()),
              1);
    Home reader;
    EXPECT_EQ(reader.archived(home + "/v.zrk", "v/a"), before);
}

// Between the check and the removal a folder of the item is moved out of it and a link to it
// put in its place, or another folder with files of the same names: the removal walks the item
// by folder descriptors, so the files the link leads to, outside the item, all stay, and the
// result says which folder was kept and why.
TEST(ArchiveRemoval, AFolderSwappedAfterTheCheckLeadsTheRemovalNowhere) {
    struct Case {
        const char* name;
        std::string folder; // within the item
        bool link;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"a link in place of a subfolder", "s", true,
         "“Docs/s” was replaced by a link after it was archived, so nothing was removed "
         "through it"},
        {"a link in place of a folder deeper down", "s/deep", true,
         "“Docs/s/deep” was replaced by a link after it was archived, so nothing was removed "
         "through it"},
        {"another folder in place of a subfolder", "s", false,
         "“Docs/s” was replaced by another folder after it was archived, so nothing in it was "
         "removed"},
    };
    for (const auto& testCase : cases) {
        Home home;
        std::filesystem::create_directories(home.item + "/s/deep");
        testing::writeText(home.item + "/s/keep.txt", "kept");
        testing::writeText(home.item + "/s/deep/too.txt", "kept too");
        home.settle();
        const std::string outside = home.home + "/outside";
        const auto result = home.create(Zrk::Phase::removing, [&] {
            const std::string swapped = asideIn(home.home) + "/" + testCase.folder;
            std::filesystem::rename(swapped, outside);
            if (testCase.link) {
                std::filesystem::create_directory_symlink(outside, swapped);
            } else {
                std::filesystem::copy(outside, swapped, std::filesystem::copy_options::recursive);
            }
        });
        ASSERT_EQ(result.problems.size(), 1U) << testCase.name;
        EXPECT_EQ(result.problems.front(),
                  "The original could not be removed completely: " + testCase.reason + ".")
            << testCase.name;
        EXPECT_FALSE(result.removedOriginal) << testCase.name;
        if (testCase.folder == "s") {
            EXPECT_EQ(testing::readBytes(outside + "/keep.txt"), testing::bytesOf("kept"))
                << testCase.name;
            EXPECT_EQ(testing::readBytes(outside + "/deep/too.txt"), testing::bytesOf("kept too"))
                << testCase.name;
        } else {
            EXPECT_EQ(testing::readBytes(outside + "/too.txt"), testing::bytesOf("kept too"))
                << testCase.name;
            EXPECT_FALSE(std::filesystem::exists(home.item + "/s/keep.txt")) << testCase.name;
        }
        const std::string swapped = home.item + "/" + testCase.folder;
        EXPECT_EQ(std::filesystem::is_symlink(swapped), testCase.link) << testCase.name;
        if (!testCase.link) {
            EXPECT_TRUE(std::filesystem::exists(swapped + "/keep.txt")) << testCase.name;
        }
        EXPECT_FALSE(std::filesystem::exists(home.item + "/a.txt")) << testCase.name;
        EXPECT_EQ(home.archived(result.archive, "Docs/s/deep/too.txt"), "kept too")
            << testCase.name;
    }
}

TEST(ArchiveRemoval, WhatIsLeftWhereSomethingNewTookTheItemsNameStaysAsideAndIsNamed) {
    Home home;
    home.settle();
    std::string aside;
    const auto result = home.create(Zrk::Phase::removing, [&] {
        aside = asideIn(home.home);
        rewriteKeepingTime(aside + "/z.txt", "LAST");
        std::filesystem::create_directory(home.item); // a program made a new Docs meanwhile
    });
    ASSERT_EQ(result.problems.size(), 1U);
    EXPECT_EQ(result.problems.front(),
              keptChanged + " What is left of it stays as “" +
                  std::filesystem::path(aside).filename().string() +
                  "” beside it, since something new took the name “Docs”.");
    EXPECT_EQ(testing::readBytes(aside + "/z.txt"), testing::bytesOf("LAST"));
    EXPECT_FALSE(result.removedOriginal);
    // Once the name is free, the next run in the folder puts it back.
    std::filesystem::remove(home.item);
    Zrk::removeAbandonedWork(home.home);
    EXPECT_EQ(testing::readBytes(home.item + "/z.txt"), testing::bytesOf("LAST"));
}

TEST(ArchiveRemoval, AFailedCheckPutsTheItemBackUnderItsName) {
    Home home;
    home.settle();
    const std::string error = testing::archiveErrorOf([&] {
        home.create(Zrk::Phase::checking,
                    [&] { testing::writeText(asideIn(home.home) + "/z.txt", "LAST"); });
    });
    EXPECT_EQ(error, "The archive did not match the original (“Docs/z.txt” changed while it was "
                     "being archived), so nothing was removed.");
    EXPECT_EQ(testing::readBytes(home.item + "/z.txt"), testing::bytesOf("LAST"));
    EXPECT_EQ(testing::readBytes(home.item + "/a.txt"), testing::bytesOf("first"));
    EXPECT_EQ(asideIn(home.home), "");
    EXPECT_TRUE(testing::workItems(home.home).empty());
    EXPECT_FALSE(std::filesystem::exists(home.item + ".zrk"));
}

TEST(ArchiveRemoval, ARunKilledWhileTheItemIsAsideLeavesItForTheNextRunToPutBack) {
    Home home;
    testing::killedAt(Zrk::Phase::checking, [&](const Zrk::Progress& progress) {
        Zrk::create(home.item, home.home, nullptr, {}, "1.0", nullptr, progress);
    });
    ASSERT_NE(asideIn(home.home), "");
    ASSERT_FALSE(std::filesystem::exists(home.item));

    // Archiving it again finds it back under its name first.
    const auto result = Zrk::create(home.item, home.home, nullptr, {}, "1.0");
    EXPECT_TRUE(result.removedOriginal);
    EXPECT_EQ(asideIn(home.home), "");
    EXPECT_TRUE(testing::workItems(home.home).empty());
    EXPECT_EQ(home.archived(result.archive, "Docs/a.txt"), "first");
}

// A run killed while the item lies aside, and the item's name made anew before the next
// command: the next sweep puts the item back under the first free kept name, never leaves it
// hidden, and answers the sentence that says where it is.
TEST(ArchiveRemoval, AnItemLeftAsideByAKilledRunWhoseNameIsTakenComesBackUnderAKeptName) {
    Home home;
    for (int round = 1; round <= 2; ++round) {
        testing::killedAt(Zrk::Phase::checking, [&](const Zrk::Progress& progress) {
            Zrk::create(home.item, home.home, nullptr, {}, "1.0", nullptr, progress);
        });
        const std::string hidden = asideIn(home.home);
        ASSERT_NE(hidden, "") << round;
        std::filesystem::create_directory(home.item);
        testing::writeText(home.item + "/new.txt", "new " + std::to_string(round));

        const auto work = Zrk::removeAbandonedWork(home.home);
        ASSERT_EQ(work.kept.size(), 1U) << round;
        const std::string keptAs =
            home.home + (round == 1 ? "/Docs (kept from an interrupted archive)"
                                    : "/Docs (kept from an interrupted archive 2)");
        EXPECT_EQ(work.kept[0].keptAs, keptAs);
        EXPECT_EQ(work.kept[0].sentence(),
                  "An archive of “" + home.item + "” was interrupted, and “" + home.item +
                      "” has been made anew since: what the archive had set aside as “" + hidden +
                      "” is back as “" + keptAs +
                      "”. Look through it, keep what you need, and remove it when you no longer "
                      "need it.");
        EXPECT_EQ(asideIn(home.home), "") << round;
        EXPECT_EQ(testing::readBytes(home.item + "/new.txt"),
                  testing::bytesOf("new " + std::to_string(round)));
        EXPECT_TRUE(testing::workItems(home.home).empty()) << round;
    }
    EXPECT_EQ(testing::readBytes(home.home + "/Docs (kept from an interrupted archive)/a.txt"),
              testing::bytesOf("first"));
    EXPECT_EQ(testing::readBytes(home.home + "/Docs (kept from an interrupted archive 2)/new.txt"),
              testing::bytesOf("new 1"));
    EXPECT_TRUE(Zrk::removeAbandonedWork(home.home).kept.empty());
}

// A process that maps a file shared and closes it writes on into the file: the file is in use,
// named by its process, whether the set of open files taken before the run shows it or only
// the removal's own look does.
TEST(ArchiveRemoval, AFileMappedByARunningProcessIsInUseAndNeverRemoved) {
    Home home;
    testing::MappingChild child(home.item + "/z.txt", 'L', 'A');
    home.settle();
    try {
        Zrk::create(home.item, home.home, nullptr, OpenFiles::paths(), "1.0");
        ADD_FAILURE() << "archived while mapped";
    } catch (const Zrk::ArchiveError& error) {
        EXPECT_EQ(error.errorCase(), Zrk::ArchiveError::Case::inUse);
        ASSERT_EQ(error.holders().size(), 1U);
        EXPECT_EQ(error.holders()[0].pids, std::vector<pid_t>{child.pid()});
        EXPECT_TRUE(std::string(error.what()).starts_with("“z.txt” is open in ")) << error.what();
    }
    EXPECT_EQ(testing::readBytes(home.item + "/a.txt"), testing::bytesOf("first"));

    // Taken before the child mapped it: only the removal sees the mapping.
    const auto result = Zrk::create(home.item, home.home, nullptr, {}, "1.0");
    ASSERT_EQ(result.problems.size(), 1U);
    const auto holder = OpenFiles::describe(child.pid(), OpenFiles::ProcessFacts::system());
    EXPECT_EQ(result.problems.front(), "The original could not be removed completely: "
                                       "“Docs/z.txt” is open in " +
                                           holder.text + ", so it was kept.");
    EXPECT_FALSE(std::filesystem::exists(home.item + "/a.txt"));
    ASSERT_TRUE(child.finish());
    EXPECT_EQ(testing::readBytes(home.item + "/z.txt"), testing::bytesOf("LAst"));
    EXPECT_EQ(home.archived(result.archive, "Docs/z.txt"), "Last");
}

// A file with two names in the item: removing the first moves the change time of the other,
// which is still the checked file.
TEST(ArchiveRemoval, BothNamesOfAFileWithTwoAreRemoved) {
    Home home;
    ASSERT_EQ(::link((home.item + "/a.txt").c_str(), (home.item + "/b.txt").c_str()), 0);
    home.settle();
    const auto result = Zrk::create(home.item, home.home, nullptr, {}, "1.0");
    EXPECT_TRUE(result.problems.empty()) << result.problems.front();
    EXPECT_TRUE(result.removedOriginal);
}

// Where the file system refuses rename flags (FUSE exFAT and FAT), the archive still never
// takes a name that is in use: made as a second name, or over a placeholder where the file
// system keeps no second names.
TEST(ArchiveRemoval, WithoutRenameFlagsTheItemAndArchiveMoveUnderExclusiveNames) {
    for (const bool linksRefused : {false, true}) {
        auto entries = std::make_shared<platform::EntryCalls>(platform::EntryCalls::real());
        int refused = 0;
        entries->renameExclusive = [&refused](int, const char*, int, const char*) {
            ++refused;
            errno = EINVAL;
            return -1;
        };
        if (linksRefused) {
            entries->linkat = [](int, const char*, int, const char*) {
                errno = EPERM;
                return -1;
            };
        }
        Home home;
        testing::writeText(home.home + "/Docs.zrk", "taken");
        home.settle();
        const auto result = home.create(
            Zrk::Phase::removing, [] {}, entries);
        EXPECT_EQ(result.archive, home.home + "/Docs 2.zrk") << linksRefused;
        EXPECT_TRUE(result.removedOriginal) << linksRefused;
        EXPECT_TRUE(result.problems.empty()) << linksRefused;
        EXPECT_EQ(testing::readBytes(home.home + "/Docs.zrk"), testing::bytesOf("taken"));
        EXPECT_EQ(home.archived(result.archive, "Docs/z.txt"), "last");
        EXPECT_GE(refused, 2) << "the item aside, the archive in place";
        EXPECT_TRUE(testing::workItems(home.home).empty());

        // A single file, whose archive and aside names go the way of files.
        testing::writeText(home.home + "/note.txt", "note");
        const auto file = Zrk::create(home.home + "/note.txt", home.home, nullptr, {}, "1.0",
                                      nullptr, nullptr, entries);
        EXPECT_TRUE(file.removedOriginal)
            << linksRefused << (file.problems.empty() ? "" : file.problems.front());
        EXPECT_EQ(home.archived(file.archive, "note.txt"), "note");
    }
}

// The test case's name: the file system's.
std::string volumeName(const ::testing::TestParamInfo<testing::TestVolume::Kind>& info) {
    std::ostringstream name;
    testing::PrintTo(info.param, &name);
    return name.str();
}

// A volume that stamps whole seconds (ext3 with small inodes, like ext2) or keeps no change
// time of its own (FAT, exFAT through FUSE): a second write in the same second, or one whose
// time is put back, leaves every stamp as the check saw it, so the removal reads the file
// again. Through FUSE the renames also go without rename flags and second names.
class ArchiveRemovalOnCoarseClocks : public ::testing::TestWithParam<testing::TestVolume::Kind> {};

TEST_P(ArchiveRemovalOnCoarseClocks, AWriteThatLeavesEveryStampIsCaughtByContent) {
    std::string why;
    auto volume = testing::TestVolume::make(GetParam(), why);
    if (!volume) {
        GTEST_SKIP() << why;
    }
    // The test counts only when the second write really left every stamp alone: on ext3 it
    // must fall in the second of the first, which a few tries find; vfat keeps a change time
    // in memory, so there only the content can be told.
    const bool stampsMustHold = GetParam() != testing::TestVolume::Kind::vfat;
    for (int attempt = 0; attempt < 5; ++attempt) {
        const std::string at = *volume / ("home" + std::to_string(attempt));
        struct timespec now {};
        ::clock_gettime(CLOCK_REALTIME, &now);
        std::this_thread::sleep_for(std::chrono::nanoseconds(1'000'000'000 - now.tv_nsec));
        Home home(at);
        bool stampsKept = false;
        const auto result = home.create(Zrk::Phase::removing, [&] {
            // Where no folder can be moved whole, the item is checked where it is.
            const std::string aside = asideIn(at);
            const std::string file = (aside.empty() ? home.item : aside) + "/z.txt";
            struct stat before {};
            ::lstat(file.c_str(), &before);
            rewriteKeepingTime(file, "LAST");
            struct stat after {};
            ::lstat(file.c_str(), &after);
            stampsKept = after.st_ino == before.st_ino && after.st_size == before.st_size &&
                         after.st_mtim.tv_sec == before.st_mtim.tv_sec &&
                         after.st_mtim.tv_nsec == before.st_mtim.tv_nsec &&
                         after.st_ctim.tv_sec == before.st_ctim.tv_sec &&
                         after.st_ctim.tv_nsec == before.st_ctim.tv_nsec;
        });
        ASSERT_EQ(result.problems.size(), 1U);
        EXPECT_EQ(result.problems.front(), keptChanged);
        EXPECT_EQ(testing::readBytes(home.item + "/z.txt"), testing::bytesOf("LAST"));
        EXPECT_FALSE(std::filesystem::exists(home.item + "/a.txt"));
        EXPECT_EQ(home.archived(result.archive, "Docs/z.txt"), "last");
        if (!stampsMustHold || stampsKept) {
            return;
        }
    }
    // A machine too slow to write twice within one second cannot make the case; that says
    // nothing of the removal, whose every check above held.
    GTEST_SKIP() << "no second write kept the stamps of the first";
}

// Nothing changed: the run reads every file again where it cannot trust the stamps, and
// removes the item whole.
TEST_P(ArchiveRemovalOnCoarseClocks, AnUnchangedItemIsRemovedWhole) {
    std::string why;
    auto volume = testing::TestVolume::make(GetParam(), why);
    if (!volume) {
        GTEST_SKIP() << why;
    }
    Home home(*volume / "home");
    std::filesystem::create_directories(home.item + "/sub");
    testing::writeText(home.item + "/sub/big.bin", std::string(3 << 20, 'b'));
    const auto result = Zrk::create(home.item, home.home, nullptr, {}, "1.0");
    EXPECT_TRUE(result.problems.empty()) << result.problems.front();
    EXPECT_TRUE(result.removedOriginal);
    EXPECT_EQ(home.archived(result.archive, "Docs/sub/big.bin"), std::string(3 << 20, 'b'));
}

// A file the removal reads once more (its volume keeps no change time, or its stamps are too
// fresh to trust) and that a program writes at an offset the last read has passed: one that
// opens it during that read (its open waits for the removal's lease) or held it open from
// before (the removal's look at open files came earlier). The write is never removed with
// the file: the file stays under its name with it, and the result says why.
class ArchiveRemovalLastRead : public ::testing::TestWithParam<testing::TestVolume::Kind> {};

// The file `name` of the item in `home` as it lies now: in the removal's working folder while
// it is read once more, else where it was checked (aside, or in place).
std::string whereItLies(const std::string& home, const std::string& item, const std::string& name) {
    const std::string aside = asideIn(home);
    const std::string folder = aside.empty() ? item : aside;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(".zrk-removing-") &&
            std::filesystem::exists(entry.path() / name)) {
            return (entry.path() / name).string();
        }
    }
    return folder + "/" + name;
}

// A child that writes "W" at offset 0 of `file`, where `lies` finds it. With `waitForLease`
// it opens the file at once, and when a lease makes the open wait, tells so before it waits
// (its open broke the lease); else it opens the file, tells so, and writes only when `go`
// (the other end given back) is written to. Either way it ends only once `go` is written to.
// Answers its pid and the descriptor to write to.
std::pair<pid_t, int> writerChild(const std::string& file, const std::function<std::string()>& lies,
                                  bool waitForLease) {
    int told[2];
    int go[2];
    if (::pipe(told) != 0 || ::pipe(go) != 0) {
        return {-1, -1};
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(told[0]);
        ::close(go[1]);
        const std::string at = lies();
        int fd = ::open(at.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (waitForLease && fd < 0 && errno == EWOULDBLOCK) {
            (void)!::write(told[1], "1", 1);
            fd = ::open(at.c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0 && errno == ENOENT) {
                fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC); // put back meanwhile
            }
        } else {
            (void)!::write(told[1], "1", 1);
            char byte = 0;
            if (!waitForLease) {
                (void)!::read(go[0], &byte, 1);
            }
        }
        const bool written = fd >= 0 && ::pwrite(fd, "W", 1, 0) == 1;
        if (waitForLease) {
            // Until the parent's word arrives: a pipe without a reader would kill it with
            // SIGPIPE when it writes.
            char byte = 0;
            (void)!::read(go[0], &byte, 1);
        }
        ::_exit(written ? 0 : 1);
    }
    ::close(told[1]);
    ::close(go[0]);
    char byte = 0;
    (void)!::read(told[0], &byte, 1);
    ::close(told[0]);
    return {child, go[1]};
}

TEST_P(ArchiveRemovalLastRead, AWriteDuringTheLastReadIsNeverRemoved) {
    std::string why;
    auto volume = testing::TestVolume::make(GetParam(), why);
    if (!volume) {
        GTEST_SKIP() << why;
    }
    struct Case {
        const char* name;
        bool opensDuringTheRead;
        std::string reason;
    };
    const std::vector<Case> cases{
        {"opened during the read", true,
         "“v/big” was opened by another program while it was read once more, so it was kept"},
        {"held open from before the read", false,
         "“v/big” is open in another program, so it was kept"},
    };
    int round = 0;
    for (const auto& testCase : cases) {
        const std::string home = *volume / ("home" + std::to_string(round++));
        const std::string item = home + "/v";
        const std::string file = item + "/big";
        std::filesystem::create_directories(item);
        const std::string data(8 << 20, 'a');
        testing::writeText(file, data); // fresh: its stamps cannot be trusted anywhere
        const auto lies = [&] { return whereItLies(home, item, "big"); };
        std::pair<pid_t, int> writer{-1, -1};
        // The holder opens it as the removal makes its working folder, before the file's
        // last read begins.
        auto entries = std::make_shared<platform::EntryCalls>(platform::EntryCalls::real());
        entries->mkdirat = [&](int dirFD, const char* name, mode_t mode) {
            const int made = ::mkdirat(dirFD, name, mode);
            if (!testCase.opensDuringTheRead && writer.first < 0 &&
                std::string_view(name).starts_with(".zrk-removing-")) {
                writer = writerChild(file, lies, false);
            }
            return made;
        };
        const auto result = Zrk::create(
            item, home, nullptr, {}, "1.0", nullptr,
            [&](Zrk::Phase phase, std::int64_t done, std::int64_t) {
                if (testCase.opensDuringTheRead && phase == Zrk::Phase::removing && done > 0 &&
                    writer.first < 0) {
                    writer = writerChild(file, lies, true);
                }
            },
            entries);
        ASSERT_GT(writer.first, 0) << testCase.name << ": the file was not read once more";
        (void)!::write(writer.second, "1", 1);
        ::close(writer.second);
        int status = 0;
        ASSERT_EQ(::waitpid(writer.first, &status, 0), writer.first);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << testCase.name;
        ASSERT_EQ(result.problems.size(), 1U) << testCase.name;
        EXPECT_EQ(result.problems.front(),
                  "The original could not be removed completely: " + testCase.reason + ".")
            << testCase.name;
        EXPECT_FALSE(result.removedOriginal) << testCase.name;
        const auto now = testing::readBytes(file);
        ASSERT_EQ(now.size(), data.size()) << testCase.name;
        EXPECT_EQ(now.front(), 'W') << testCase.name;
        Home reader;
        EXPECT_EQ(reader.archived(result.archive, "v/big"), data) << testCase.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, ArchiveRemovalLastRead,
                         ::testing::Values(testing::TestVolume::Kind::ext4,
                                           testing::TestVolume::Kind::exfatFuse,
                                           testing::TestVolume::Kind::fatFuse),
                         volumeName);

INSTANTIATE_TEST_SUITE_P(Volumes, ArchiveRemovalOnCoarseClocks,
                         ::testing::Values(testing::TestVolume::Kind::ext3SmallInodes,
                                           testing::TestVolume::Kind::vfat,
                                           testing::TestVolume::Kind::exfatFuse,
                                           testing::TestVolume::Kind::fatFuse),
                         volumeName);

} // namespace
} // namespace orvane
