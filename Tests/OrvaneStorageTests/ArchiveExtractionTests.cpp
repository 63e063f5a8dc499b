#include "ArchiveExtractionSupport.hpp"
#include "OrvaneStorage/Safety/CompressionStop.hpp"
#include "Support/TestVolume.hpp"

#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <tuple>

namespace orvane {
namespace {

namespace Zrk = ZrkArchive;
using testing::ArchiveHome;
using testing::CraftedEntry;
using testing::isThere;

// A tree with a file, an empty file, a subfolder, a link, a FIFO, a mode and an attribute.
void makeTree(const ArchiveHome& home) {
    home.folder.makeFolder("home/Documents/R/a/b");
    testing::writeText(home / "R/top.txt", "top");
    testing::writeText(home / "R/empty", "");
    testing::writeText(home / "R/a/one.txt", "one one");
    testing::writeText(home / "R/a/b/two.txt", "two two two");
    testing::writeText(home / "R/x.txt", "x");
    std::filesystem::create_symlink("a/one.txt", home / "R/link");
    ASSERT_EQ(::mkfifo((home / "R/pipe").c_str(), 0640), 0);
    ::chmod((home / "R/top.txt").c_str(), 0751);
    ::setxattr((home / "R/top.txt").c_str(), "user.note", "kept", 4, 0);
}

TEST(ArchiveExtraction, AWholeArchiveComesOutIntoAHiddenFolderBesideIt) {
    ArchiveHome home;
    makeTree(home);
    const std::string archive = home.archive("R");
    std::vector<std::tuple<Zrk::Phase, std::int64_t, std::int64_t>> reports;
    const Zrk::Prepared prepared =
        Zrk::prepareExtraction(archive, std::nullopt, nullptr,
                               [&](Zrk::Phase phase, std::int64_t done, std::int64_t total) {
                                   reports.emplace_back(phase, done, total);
                               });
    EXPECT_TRUE(prepared.whole());
    EXPECT_EQ(prepared.destination, home.documents);
    EXPECT_EQ(prepared.bytes, 3 + 7 + 11 + 1);
    EXPECT_TRUE(prepared.conflicts.empty());
    EXPECT_TRUE(std::filesystem::path(prepared.staging)
                    .filename()
                    .string()
                    .starts_with(".kestrin-extract-"));
    EXPECT_EQ(std::filesystem::path(prepared.staging).filename().string().size(), 25U);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(),
              std::make_tuple(Zrk::Phase::extracting, std::int64_t{0}, std::int64_t{22}));

    const std::string out = prepared.staging + "/R";
    EXPECT_EQ(testing::readBytes(out + "/a/b/two.txt"), testing::bytesOf("two two two"));
    EXPECT_EQ(std::filesystem::read_symlink(out + "/link"), "a/one.txt");
    struct stat status {};
    ASSERT_EQ(::lstat((out + "/pipe").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_EQ(status.st_mode & 07777, 0640U);
    ASSERT_EQ(::lstat((out + "/top.txt").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0751U);
    char note[8] = {};
    EXPECT_EQ(::getxattr((out + "/top.txt").c_str(), "user.note", note, sizeof note), 4);
    EXPECT_EQ(std::string(note), "kept");
    // Nothing is placed yet: the archive and the destination are as they were.
    EXPECT_FALSE(isThere(home / "R"));
    EXPECT_TRUE(isThere(archive));
    Zrk::discard(prepared);
}

TEST(ArchiveExtraction, SelectionsAreReducedAndBringTheFoldersOnTheWay) {
    ArchiveHome home;
    makeTree(home);
    const std::string archive = home.archive("R");
    const auto manifest = Zrk::readManifest(archive);
    struct Case {
        Zrk::Selection selection;
        std::vector<std::string> reduced;
        std::vector<std::string> present;
        std::vector<std::string> absent;
        std::int64_t bytes;
    };
    const std::vector<Case> cases = {
        {std::vector<std::string>{"R/a", "R/a/b"},
         {"R/a"},
         {"R/a/one.txt", "R/a/b/two.txt"},
         {"R/top.txt", "R/x.txt"},
         18},
        {std::vector<std::string>{"R/a/b"},
         {"R/a/b"},
         {"R/a/b/two.txt"},
         {"R/a/one.txt", "R/top.txt"},
         11},
        {std::vector<std::string>{}, {}, {}, {"R"}, 0},
        {std::vector<std::string>{"R/a/nothing"}, {"R/a/nothing"}, {"R/a"}, {"R/a/one.txt"}, 0},
    };
    for (const auto& test : cases) {
        const auto prepared = Zrk::prepareExtraction(archive, test.selection);
        EXPECT_EQ(prepared.selection, test.reduced);
        EXPECT_EQ(prepared.bytes, test.bytes);
        EXPECT_TRUE(prepared.conflicts.empty());
        for (const auto& path : test.present) {
            EXPECT_TRUE(isThere(prepared.staging + "/" + path)) << path;
        }
        for (const auto& path : test.absent) {
            EXPECT_FALSE(isThere(prepared.staging + "/" + path)) << path;
        }
        Zrk::discard(prepared);
    }
    EXPECT_EQ(Zrk::entries(manifest, std::vector<std::string>{"R/a/b"}).size(), 2U);
    EXPECT_EQ(Zrk::entries(manifest, std::nullopt), manifest.entries);
    EXPECT_TRUE(home.workingFolders().empty());
}

std::string preparationError(const std::string& archive, const Zrk::Selection& selection = {}) {
    return testing::archiveErrorOf([&] { Zrk::prepareExtraction(archive, selection); });
}

TEST(ArchiveExtraction, UnsafeEntryPathsFailTheWholePreparation) {
    const std::vector<CraftedEntry> listed = {{"R", EntryType::directory},
                                              {"R/f", EntryType::regularFile, "data"}};
    for (const std::string path : {"/x", "R/../x", "R/./x", "R//x", "R/", "Q/x", "", "R/f/"}) {
        ArchiveHome home;
        auto entries = listed;
        entries.push_back({path, EntryType::regularFile, "evil"});
        testing::writeCraftedArchive(home / "R.zrk", testing::craftedManifest("R", listed),
                                     entries);
        EXPECT_EQ(preparationError(home / "R.zrk"),
                  "Extracting failed: the archive contains an unsafe path (" + path +
                      "). Nothing was changed.");
        EXPECT_TRUE(home.workingFolders().empty()) << path;
        EXPECT_FALSE(isThere(home / "R")) << path;
        EXPECT_FALSE(isThere(home.folder / "x")) << path;
    }
}

TEST(ArchiveExtraction, ANulInAnEntryPathIsUnsafeAndShownEscaped) {
    // Listed in the table of contents too, so that only the NUL can refuse it.
    const std::vector<CraftedEntry> entries = {
        {"R", EntryType::directory},
        {std::string("R/a\0b", 5), EntryType::regularFile, "data"},
    };
    ArchiveHome home;
    testing::writeCraftedArchive(home / "R.zrk", "R", entries);
    EXPECT_EQ(Zrk::readManifest(home / "R.zrk").entries[1].p, std::string("R/a\0b", 5));
    EXPECT_EQ(preparationError(home / "R.zrk"),
              "Extracting failed: the archive contains an unsafe path (R/a\\0b). Nothing was "
              "changed.");
    EXPECT_TRUE(home.workingFolders().empty());
    EXPECT_FALSE(isThere(home / "R"));
}

TEST(ArchiveExtraction, NothingIsWrittenThroughAnArchivedLink) {
    ArchiveHome home;
    home.folder.makeFolder("outside");
    const std::vector<CraftedEntry> entries = {
        {"R", EntryType::directory},
        {"R/l", EntryType::link, "", home.folder / "outside"},
        {"R/l/f", EntryType::regularFile, "through"},
        {"R/s", EntryType::directory},
    };
    testing::writeCraftedArchive(home / "R.zrk", "R", entries);
    const std::string expected =
        "Extracting failed: the archive would write through a link (R/l/f). Nothing was changed.";
    EXPECT_EQ(preparationError(home / "R.zrk"), expected);
    // Also when the link itself is not selected.
    EXPECT_EQ(preparationError(home / "R.zrk", std::vector<std::string>{"R/s"}), expected);
    EXPECT_TRUE(std::filesystem::is_empty(home.folder / "outside"));
    EXPECT_TRUE(home.workingFolders().empty());
}

TEST(ArchiveExtraction, EntriesMustBeWhatTheTableOfContentsLists) {
    const std::vector<CraftedEntry> listed = {{"R", EntryType::directory},
                                              {"R/f", EntryType::regularFile, "data"}};
    struct Case {
        const char* name;
        Zrk::Manifest manifest;
        std::vector<CraftedEntry> entries;
        std::string error;
    };
    auto longer = testing::craftedManifest("R", listed);
    longer.entries[1].s = 3;
    auto asFolder = testing::craftedManifest("R", listed);
    asFolder.entries[1].t = Zrk::Manifest::Kind::folder;
    const std::string frame = "Extracting failed: ";
    const std::vector<Case> cases = {
        {"unlisted",
         testing::craftedManifest("R", listed),
         {listed[0], listed[1], {"R/g", EntryType::regularFile, "more"}},
         frame + "the archive contains an entry its table of contents does not list (R/g). "
                 "Nothing was changed."},
        {"repeated",
         testing::craftedManifest("R", listed),
         {listed[0], listed[1], {"R/f", EntryType::regularFile, "data"}},
         frame + "the archive contains a repeated path (R/f). Nothing was changed."},
        {"other size", longer, listed,
         frame + "the archive's entry differs from its table of contents (R/f). Nothing was "
                 "changed."},
        {"other kind", asFolder, listed,
         frame + "the archive's entry differs from its table of contents (R/f). Nothing was "
                 "changed."},
        {"damaged",
         testing::craftedManifest("R", listed),
         {listed[0], {"R/f", EntryType::regularFile, "data", "", std::string("dada")}},
         "“R/f” is damaged in the archive"},
        {"missing",
         testing::craftedManifest("R", listed),
         {listed[0]},
         "“R/f” did not come out of the archive. Nothing was changed."},
    };
    for (const auto& test : cases) {
        ArchiveHome home;
        testing::writeCraftedArchive(home / "R.zrk", test.manifest, test.entries);
        EXPECT_EQ(preparationError(home / "R.zrk"), test.error) << test.name;
        EXPECT_TRUE(home.workingFolders().empty()) << test.name;
        EXPECT_FALSE(isThere(home / "R")) << test.name;
    }
}

// Sockets and devices are never made from an archive: each is skipped with a problem line,
// the rest comes out, and the archive, the only copy of what was skipped, stays.
TEST(ArchiveExtraction, DevicesAndSocketsAreSkippedWithAProblemEach) {
    const std::vector<CraftedEntry> entries = {{"R", EntryType::directory},
                                               {"R/block", EntryType::blockDevice},
                                               {"R/char", EntryType::characterDevice},
                                               {"R/f", EntryType::regularFile, "data"},
                                               {"R/socket", EntryType::socket}};
    ArchiveHome home;
    testing::writeCraftedArchive(home / "R.zrk", "R", entries);
    const std::vector<std::string> problems = {
        "“R/block” was not extracted: sockets and devices are never made from an archive.",
        "“R/char” was not extracted: sockets and devices are never made from an archive.",
        "“R/socket” was not extracted: sockets and devices are never made from an archive."};

    const auto prepared = Zrk::prepareExtraction(home / "R.zrk");
    EXPECT_EQ(prepared.problems, problems);
    const auto finished = Zrk::finish(prepared, Zrk::ConflictPolicy::keepExisting);
    EXPECT_EQ(finished.problems, problems);
    EXPECT_EQ(finished.placed, std::vector<std::string>{"R"});
    EXPECT_EQ(testing::readBytes(home / "R/f"), testing::bytesOf("data"));
    EXPECT_FALSE(isThere(home / "R/block"));
    EXPECT_FALSE(finished.archiveDeleted);
    EXPECT_TRUE(isThere(home / "R.zrk"));
    EXPECT_TRUE(home.workingFolders().empty());
}

// Folders nested far deeper than a path can name: the extraction fails, and the working
// folder goes with everything it holds.
TEST(ArchiveExtraction, AFailedExtractionOfADeepTreeLeavesNoWorkingFolder) {
    std::vector<CraftedEntry> entries;
    std::string path = "R";
    for (int depth = 0; depth < 3000; ++depth) {
        entries.emplace_back(path, EntryType::directory);
        path += "/d";
    }
    entries.emplace_back(path, EntryType::regularFile, "deep");
    ArchiveHome home;
    testing::writeCraftedArchive(home / "R.zrk", "R", entries);
    EXPECT_NE(preparationError(home / "R.zrk"), "");
    EXPECT_TRUE(home.workingFolders().empty());
    EXPECT_FALSE(isThere(home / "R"));
}

TEST(ArchiveExtraction, AFileWithoutAStoredDigestIsTakenAndModesKeepOnlyPermissions) {
    ArchiveHome home;
    const std::vector<CraftedEntry> entries = {
        {"R", EntryType::directory},
        {"R/plain", EntryType::regularFile, "no digest", "", std::nullopt, false},
        {"R/setuid", EntryType::regularFile, "mode", "", std::nullopt, true, 07755},
    };
    testing::writeCraftedArchive(home / "R.zrk", "R", entries);
    const auto prepared = Zrk::prepareExtraction(home / "R.zrk");
    EXPECT_EQ(testing::readBytes(prepared.staging + "/R/plain"), testing::bytesOf("no digest"));
    struct stat status {};
    ASSERT_EQ(::lstat((prepared.staging + "/R/setuid").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0755U);
    Zrk::discard(prepared);
    EXPECT_TRUE(home.workingFolders().empty());
    EXPECT_TRUE(isThere(home / "R.zrk"));
}

TEST(ArchiveExtraction, OnlyUserAttributesAreRestoredAndNoFileFlags) {
    ArchiveHome home;
    CraftedEntry file("R/f", EntryType::regularFile, "data");
    file.attributes = {{"user.keep", "1"}, {"trusted.drop", "2"}, {"security.drop", "3"}};
    file.flags = 0x2 | 0x4; // immutable and append-only
    const std::vector<CraftedEntry> entries = {{"R", EntryType::directory}, file};
    testing::writeCraftedArchive(home / "R.zrk", "R", entries);
    const auto prepared = Zrk::prepareExtraction(home / "R.zrk");
    const std::string path = prepared.staging + "/R/f";
    std::vector<char> names(1024);
    const ssize_t length = ::listxattr(path.c_str(), names.data(), names.size());
    ASSERT_GE(length, 0);
    std::set<std::string> restored;
    for (std::size_t at = 0; at < static_cast<std::size_t>(length);) {
        restored.insert(names.data() + at);
        at += std::strlen(names.data() + at) + 1;
    }
    restored.erase("security.selinux");
    EXPECT_EQ(restored, std::set<std::string>{"user.keep"});
    struct statx status {};
    ASSERT_EQ(::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, 0, &status), 0);
    EXPECT_EQ(status.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND), 0U);
    Zrk::discard(prepared);
    EXPECT_TRUE(home.workingFolders().empty());
}

TEST(ArchiveExtraction, UnsoundTablesOfContentsCannotBeRead) {
    const std::vector<CraftedEntry> listed = {{"R", EntryType::directory},
                                              {"R/f", EntryType::regularFile, "data"}};
    const auto with = [&](const std::function<void(Zrk::Manifest&)>& change) {
        auto manifest = testing::craftedManifest("R", listed);
        change(manifest);
        return manifest;
    };
    const std::vector<Zrk::Manifest> manifests = {
        with([](auto& m) { m.root = "a/b"; }),
        with([](auto& m) { m.root = ".."; }),
        with([](auto& m) { m.root = ""; }),
        with([](auto& m) { m.entries[1].p = "R/../f"; }),
        with([](auto& m) { m.entries[1].p = "Q/f"; }),
        with([](auto& m) { m.entries[1].p = "R//f"; }),
        with([](auto& m) { m.entries[1].p = "R"; }),
        with([](auto& m) { m.entries[1].s = -1; }),
    };
    for (const auto& manifest : manifests) {
        ArchiveHome home;
        testing::writeCraftedArchive(home / "R.zrk", manifest, listed);
        EXPECT_EQ(preparationError(home / "R.zrk"),
                  "The archive's table of contents cannot be read.")
            << Zrk::encodedManifest(manifest);
        EXPECT_TRUE(home.workingFolders().empty());
    }
}

TEST(ArchiveExtraction, AStopWhileDataIsWrittenLeavesNothingBehind) {
    ArchiveHome home;
    makeTree(home);
    const std::string archive = home.archive("R");
    const auto stop = std::make_shared<CompressionStop>();
    const auto error = testing::archiveErrorOf([&] {
        Zrk::prepareExtraction(archive, std::nullopt, stop,
                               [&](Zrk::Phase, std::int64_t done, std::int64_t) {
                                   if (done > 0) {
                                       stop->request();
                                   }
                               });
    });
    EXPECT_EQ(error, "Stopped.");
    EXPECT_TRUE(home.workingFolders().empty());
    // A stop after the last data has no effect.
    const auto late = std::make_shared<CompressionStop>();
    const auto prepared = Zrk::prepareExtraction(archive, std::nullopt, late);
    late->request();
    Zrk::discard(prepared);
}

TEST(ArchiveExtraction, ConflictsAreFoundDepthFirst) {
    ArchiveHome home;
    home.folder.makeFolder("home/Documents/R/d/inner");
    testing::writeText(home / "R/same", "same");
    testing::writeText(home / "R/changed", "abcd");
    testing::writeText(home / "R/wasFile", "f");
    testing::writeText(home / "R/wasFileToo", "f");
    testing::writeText(home / "R/d/inner/deep", "deep");
    home.folder.makeFolder("home/Documents/R/wasFolder");
    std::filesystem::create_symlink("one", home / "R/link");
    const std::string archive = home.archive("R");

    home.folder.makeFolder("home/Documents/R/d/inner");
    testing::writeText(home / "R/same", "same");
    testing::writeText(home / "R/changed", "wxyz");
    home.folder.makeFolder("home/Documents/R/wasFile");
    std::filesystem::create_symlink("same", home / "R/wasFileToo");
    testing::writeText(home / "R/wasFolder", "now a file");
    std::filesystem::create_symlink("two", home / "R/link");
    testing::writeText(home / "R/d/inner/deep", "DEEP");

    const auto prepared = Zrk::prepareExtraction(archive);
    const std::vector<Zrk::Conflict> expected = {
        {"R/changed", "the file there is different"},
        {"R/d/inner/deep", "the file there is different"},
        {"R/link", "the file there is different"},
        {"R/wasFile", "a folder with this name is there"},
        {"R/wasFileToo", "something else with this name is there"},
        {"R/wasFolder", "a file with this name is there"},
    };
    EXPECT_EQ(prepared.conflicts, expected);
    Zrk::discard(prepared);
}

// An ext4 volume of 200 MB, whose free space a test can overstep with a claim.
std::unique_ptr<testing::TestVolume> smallVolume(std::string& why) {
    testing::TestVolume::Options options;
    options.imageBytes = 200L * 1024 * 1024;
    return testing::TestVolume::make(testing::TestVolume::Kind::ext4, options, why);
}

TEST(ArchiveExtraction, FreeSpaceMustHoldTheDataAndTheFloor) {
    std::string why;
    const auto volume = smallVolume(why);
    if (!volume) {
        GTEST_SKIP() << why;
    }
    const std::vector<CraftedEntry> listed = {{"R", EntryType::directory},
                                              {"R/f", EntryType::regularFile, "data"}};
    const std::string archive = *volume / "R.zrk";
    testing::writeCraftedArchive(archive, testing::craftedManifest("R", listed), listed);
    ::sync();
    const auto free = Zrk::freeSpace(volume->mountPoint());
    ASSERT_TRUE(free.has_value());
    ASSERT_GT(*free, Zrk::freeSpaceFloor);
    // A manifest that claims just more than fits is refused before anything is written.
    auto claimed = testing::craftedManifest("R", listed);
    claimed.entries[1].s = *free - Zrk::freeSpaceFloor + 1;
    testing::writeCraftedArchive(archive, claimed, listed);
    ::sync();
    const auto now = Zrk::freeSpace(volume->mountPoint());
    claimed.entries[1].s = *now - Zrk::freeSpaceFloor + 1;
    testing::writeCraftedArchive(archive, claimed, listed);
    ::sync();
    ASSERT_EQ(Zrk::freeSpace(volume->mountPoint()), now);
    const std::string error = preparationError(archive);
    EXPECT_TRUE(error.starts_with("Not enough free space: extracting needs ")) << error;
    EXPECT_TRUE(error.ends_with(" is free.")) << error;
    // Exactly enough goes on (and then finds the data shorter than listed).
    claimed.entries[1].s = *now - Zrk::freeSpaceFloor;
    testing::writeCraftedArchive(archive, claimed, listed);
    ::sync();
    ASSERT_EQ(Zrk::freeSpace(volume->mountPoint()), now);
    EXPECT_FALSE(preparationError(archive).starts_with("Not enough free space")) << error;
}

TEST(ArchiveExtraction, FreeSpaceCountsHolesAndLinkGroupsAsTheyWillBeAllocated) {
    std::string why;
    const auto volume = smallVolume(why);
    if (!volume) {
        GTEST_SKIP() << why;
    }
    const std::vector<CraftedEntry> listed = {{"R", EntryType::directory},
                                              {"R/f", EntryType::regularFile, "data"},
                                              {"R/g", EntryType::regularFile, "data"}};
    const std::string archive = *volume / "R.zrk";
    testing::writeCraftedArchive(archive, testing::craftedManifest("R", listed), listed);
    ::sync();
    const auto claiming = [&](const std::function<void(Zrk::Manifest&)>& claim) {
        auto claimed = testing::craftedManifest("R", listed);
        claim(claimed);
        testing::writeCraftedArchive(archive, claimed, listed);
        ::sync();
        return preparationError(archive);
    };
    const auto free = Zrk::freeSpace(volume->mountPoint());
    ASSERT_TRUE(free.has_value());
    // Clear of the floor by a margin, so that the archives' own blocks cannot tip it.
    const std::int64_t margin = 1024 * 1024;
    const std::int64_t tooMuch = *free - Zrk::freeSpaceFloor + margin;
    const auto refused = [](const std::string& error) {
        return error.starts_with("Not enough free space: extracting needs ");
    };

    // A file with holes needs what it took when it was archived.
    EXPECT_TRUE(refused(claiming([&](Zrk::Manifest& m) { m.entries[1].s = tooMuch; })));
    EXPECT_FALSE(refused(claiming([&](Zrk::Manifest& m) {
        m.entries[1].s = tooMuch;
        m.entries[1].a = 4096;
    })));
    // Two names of one file need its size once.
    const std::int64_t half = tooMuch / 2 + margin;
    EXPECT_TRUE(
        refused(claiming([&](Zrk::Manifest& m) { m.entries[1].s = m.entries[2].s = half; })));
    EXPECT_FALSE(refused(claiming([&](Zrk::Manifest& m) {
        m.entries[1].s = m.entries[2].s = half;
        m.entries[1].h = m.entries[2].h = 1;
    })));
}

} // namespace
} // namespace orvane
