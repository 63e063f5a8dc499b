/*
 * Sends files through creation and extraction and compares what comes back with what went in. The
 * first test builds one fixture twice: creating the archive removes its source, so the second copy
 * stays behind as the reference. observe() turns a tree into a map keyed by relative path, and the
 * two maps are compared entry by entry after diff has compared the contents. The second test
 * writes an archive by hand, with one link number on files of differing data, and uses inode
 * numbers to see which names were joined.
 */
#include "ArchiveExtractionSupport.hpp"
#include "Platform/ChildProcess.hpp"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

// An item goes into an archive and comes back out as it was: names as bytes, holes as holes,
// hard links as one file.
namespace orvane {
namespace {

using testing::ArchiveHome;
namespace Zrk = ZrkArchive;

constexpr off_t mebibyte = 1024 * 1024;

// Opens without O_TRUNC, so a second call on the same path adds to what the first one wrote. An
// offset past the end leaves the gap unwritten, which is how a hole arises. A failed ASSERT
// returns from this helper alone; the caller carries on.
void writeAt(const std::string& path, off_t offset, std::string_view bytes) {
    const platform::FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
    ASSERT_TRUE(fd);
    ASSERT_EQ(::pwrite(fd.get(), bytes.data(), bytes.size(), offset),
              static_cast<ssize_t>(bytes.size()));
}

void setLength(const std::string& path, off_t length) {
    ASSERT_EQ(::truncate(path.c_str(), length), 0);
}

// Sets the access time and the modification time to the same value. AT_SYMLINK_NOFOLLOW makes a
// link receive the time itself, not the file it points to.
void setModified(const std::string& path, time_t seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// The same tree wherever it is made: odd names (not UTF-8, NFC beside NFD, a newline,
// spaces, quotes, a backslash), a file with holes inside and at its end, a file with three
// names, a link, and modes and times of their own. Folders get whole seconds, since their
// times are put back from the table of contents to the microsecond.
void makeFixture(const std::string& at) {
    const std::string odd = at + "/Odd";
    std::filesystem::create_directories(odd + "/sub\xFF");
    // A hex escape swallows the hex digits that follow it, so here each one is followed by another
    // character or the end of the string, as the dot in "bad\xFF.txt". A name such as "\xE9a"
    // would not compile to the two bytes it seems to show.
    for (const std::string name : {"bad\xFF.txt", "latin\xE9.txt", "\x80lone", "caf\xC3\xA9",
                                   "cafe\xCC\x81", "line\nbreak.txt", " lead space", "trail space ",
                                   "back\\slash", "quote\"mark", "tab\tname", "-dash", "star*?"}) {
        testing::writeText(odd + "/" + name, "content of " + name + "\n");
    }
    // These two writes give a length of 6 MiB + 100 bytes with data in just two places: 4096 bytes
    // at 2 MiB and 100 bytes at 6 MiB. The holes are the first 2 MiB and the stretch between the
    // two pieces.
    writeAt(odd + "/holes.img", 2 * mebibyte, std::string(4096, 'a'));
    writeAt(odd + "/holes.img", 6 * mebibyte, std::string(100, 'z'));
    writeAt(odd + "/tail-hole.img", 0, std::string(5000, 'b'));
    // Growing the file from 5000 bytes to 1 MiB adds no data, so it ends in a hole. No write marks
    // its end; an extractor has to set the length as well.
    setLength(odd + "/tail-hole.img", 1 * mebibyte);
    testing::writeText(odd + "/sub\xFF/linked", "one file, three names\n");
    ASSERT_EQ(::link((odd + "/sub\xFF/linked").c_str(), (odd + "/second name").c_str()), 0);
    ASSERT_EQ(::link((odd + "/sub\xFF/linked").c_str(), (odd + "/sub\xFF/third\xE9").c_str()), 0);
    ASSERT_EQ(::symlink("../bad\xFF.txt", (odd + "/sub\xFF/to bad").c_str()), 0);
    ASSERT_EQ(::chmod((odd + "/star*?").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((odd + "/latin\xE9.txt").c_str(), 0600), 0);
    long nanoseconds = 123456789;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(odd)) {
        // symlink_status() looks at the link itself, so links count as non-folders here and get a
        // time of their own.
        if (entry.symlink_status().type() != std::filesystem::file_type::directory) {
            setModified(entry.path().string(), 1700000000, nanoseconds);
            nanoseconds += 1000;
        }
    }
    // Folder times come last because making, linking or removing an entry updates the modification
    // time of the folder that holds it.
    ASSERT_EQ(::chmod((odd + "/sub\xFF").c_str(), 0750), 0);
    setModified(odd + "/sub\xFF", 1600000000, 0);
    setModified(odd, 1500000000, 0);
}

// What lstat reports about one object, plus its content. The digest stays empty for anything but a
// regular file, and the target stays empty for anything but a link. The inode is compared within
// one tree, since two separate copies cannot share it.
struct Observed {
    mode_t mode = 0;
    off_t size = 0;
    blkcnt_t blocks = 0;
    nlink_t links = 0;
    timespec modified{};
    std::optional<std::array<std::uint8_t, 32>> digest;
    std::string target;
    ino_t inode = 0;
};

// Every object below `top`, by its path relative to it.
std::map<std::string, Observed> observe(const std::string& top) {
    std::map<std::string, Observed> seen;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(top)) {
        const std::string path = entry.path().string();
        struct stat status {};
        EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
        Observed observed{status.st_mode,
                          status.st_size,
                          status.st_blocks,
                          status.st_nlink,
                          status.st_mtim,
                          std::nullopt,
                          "",
                          status.st_ino};
        if (S_ISREG(status.st_mode)) {
            observed.digest = Zrk::sha256(path);
        } else if (S_ISLNK(status.st_mode)) {
            observed.target = std::filesystem::read_symlink(entry.path()).string();
        }
        // Drops `top` and the slash after it: with top "/t/Odd" (6 characters), "/t/Odd/holes.img"
        // is cut at 7 and becomes "holes.img". `top` must therefore not end in a slash.
        seen.emplace(path.substr(top.size() + 1), observed);
    }
    return seen;
}

TEST(ArchiveRoundTrip, AnOddFolderComesBackIdenticalInNamesDataHolesLinksModesAndTimes) {
    ArchiveHome home;
    makeFixture(home.documents);
    makeFixture(home.folder / "expected");
    const std::string expected = home.folder / "expected/Odd";
    const auto before = observe(expected);
    // st_blocks counts units of 512 bytes. With 4 KiB blocks the two pieces of data take 2 blocks,
    // or 16 units and 8192 bytes, far below 1 MiB. On a volume that fills holes, the later checks
    // on blocks would prove nothing.
    ASSERT_LT(before.at("holes.img").blocks * 512, 1 * mebibyte) << "the volume keeps no holes";

    const auto created = Zrk::create(home / "Odd", home.home, nullptr, {}, "1.0");
    // The extraction below has to rebuild "Odd" from the archive; if the source were still there,
    // the comparison could pass on leftovers.
    ASSERT_TRUE(created.removedOriginal);
    // The table of contents tells what the holes took and which names are one file.
    std::map<std::string, Zrk::Manifest::Entry> listed;
    for (const auto& entry : Zrk::readManifest(created.archive).entries) {
        listed.emplace(entry.p, entry);
    }
    // The source is gone by now, so the expected figure comes from the reference copy.
    EXPECT_EQ(listed.at("Odd/holes.img").a, before.at("holes.img").blocks * 512);
    EXPECT_EQ(listed.at("Odd/holes.img").h, std::nullopt);
    EXPECT_EQ(listed.at("Odd/bad\xFF.txt").a, std::nullopt);
    // Which value the group has does not matter to the test, just that it is present and the same
    // under the three names.
    const auto group = listed.at("Odd/sub\xFF/linked").h;
    ASSERT_TRUE(group);
    EXPECT_EQ(listed.at("Odd/second name").h, group);
    EXPECT_EQ(listed.at("Odd/sub\xFF/third\xE9").h, group);
    EXPECT_EQ(listed.at("Odd/bad\xFF.txt").h, std::nullopt);

    const auto finished =
        Zrk::finish(Zrk::prepareExtraction(created.archive), Zrk::ConflictPolicy::keepExisting);
    EXPECT_TRUE(finished.problems.empty());
    EXPECT_TRUE(finished.archiveDeleted);

    // --no-dereference compares links by their targets instead of following them, and -r also
    // reports names found on one side alone. Exit status 0 means no difference.
    const auto diff =
        platform::run("/usr/bin/diff", {"-r", "--no-dereference", expected, home / "Odd"},
                      std::chrono::seconds(60));
    ASSERT_TRUE(diff.termination);
    EXPECT_EQ(diff.termination->status, 0) << diff.standardOutput << diff.standardError;

    const auto after = observe(home / "Odd");
    // Equal counts, together with the lookup of every reference path below, prove that the
    // extracted tree has no extra names.
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [path, was] : before) {
        const auto found = after.find(path);
        ASSERT_NE(found, after.end()) << path;
        const Observed& is = found->second;
        EXPECT_EQ(is.mode, was.mode) << path;
        EXPECT_EQ(is.size, was.size) << path;
        // Size alone would not show a hole filled with zeros; the number of allocated blocks does.
        EXPECT_EQ(is.blocks, was.blocks) << path;
        EXPECT_EQ(is.links, was.links) << path;
        EXPECT_EQ(is.modified.tv_sec, was.modified.tv_sec) << path;
        EXPECT_EQ(is.modified.tv_nsec, was.modified.tv_nsec) << path;
        EXPECT_EQ(is.digest, was.digest) << path;
        EXPECT_EQ(is.target, was.target) << path;
    }
    // A link count of 3 does not say which names belong together, so the inodes are compared too.
    EXPECT_EQ(after.at("second name").inode, after.at("sub\xFF/linked").inode);
    EXPECT_EQ(after.at("sub\xFF/third\xE9").inode, after.at("sub\xFF/linked").inode);
}

TEST(ArchiveRoundTrip, ALinkGroupWhoseDataDiffersStaysApartFiles) {
    // A group number on names whose data differs (a crafted archive): each gets its own data.
    ArchiveHome home;
    // The three texts are 19 bytes long and start alike, so neither the size nor the first bytes
    // tell "R/b" from the others. Only a comparison of the whole data can.
    std::vector<testing::CraftedEntry> entries{
        {"R", EntryType::directory},
        {"R/a", EntryType::regularFile, "same start, one end"},
        {"R/b", EntryType::regularFile, "same start, two end"},
        {"R/c", EntryType::regularFile, "same start, one end"}};
    auto manifest = testing::craftedManifest("R", entries);
    testing::writeArchiveFile(home / "R.zrk", [&](ArchiveEncoder& encoder) {
        testing::writeTableOfContents(encoder, Zrk::encodedManifest(manifest));
        for (const auto& entry : entries) {
            ArchiveHeader header;
            header.append(FieldKeys::TYP, static_cast<std::uint64_t>(entry.type));
            header.append(FieldKeys::PAT, entry.path);
            if (entry.type == EntryType::regularFile) {
                // The header carries just the length of the data; the bytes follow through
                // writeBlob() once the header is written, and the two lengths must agree.
                header.append(FieldKeys::DAT, FieldBlob{entry.data.size()});
                // The three files get the same number, so the number by itself would make them one
                // file.
                header.append(FieldKeys::HLC, std::uint64_t{7});
            }
            header.append(FieldKeys::MOD, std::uint64_t{0644});
            encoder.writeHeader(header);
            if (entry.type == EntryType::regularFile) {
                encoder.writeBlob(FieldKeys::DAT, testing::bytesOf(entry.data));
            }
        }
    });
    const auto prepared = Zrk::prepareExtraction(home / "R.zrk");
    Zrk::finish(prepared, Zrk::ConflictPolicy::keepExisting);
    for (const auto& entry : entries) {
        if (entry.type == EntryType::regularFile) {
            EXPECT_EQ(testing::readBytes(home / entry.path), testing::bytesOf(entry.data));
        }
    }
    struct stat a {
    }, b{}, c{};
    ::lstat((home / "R/a").c_str(), &a);
    ::lstat((home / "R/b").c_str(), &b);
    ::lstat((home / "R/c").c_str(), &c);
    // "R/b" differs in its data and must be a file of its own, while "R/a" and "R/c" hold the same
    // bytes and are still joined as the group asks.
    EXPECT_NE(a.st_ino, b.st_ino);
    EXPECT_EQ(a.st_ino, c.st_ino);
}

} // namespace
} // namespace orvane
