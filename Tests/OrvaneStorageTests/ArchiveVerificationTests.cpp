/*
 * Packs a small folder, alters the disk, the manifest or the archive, and checks how verification
 * against the original responds, mostly by comparing the error text. Item provides the folder and
 * the steps: manifest() records the state on disk, pack() writes the archive and verify() returns
 * the error. A change made after manifest() was taken therefore shows up as a difference. One test
 * runs the check in a child process with lowered privileges, because root could read the file
 * regardless of its mode.
 */
#include "ArchiveTestSupport.hpp"
#include "OrvaneStorage/Safety/CompressionStop.hpp"
#include "Support/TemporaryFolder.hpp"

#include <functional>
#include <sys/stat.h>
#include <sys/wait.h>

namespace orvane {
namespace {

using testing::TemporaryFolder;

struct Item {
    // Must stay the first member: `parent` and `archive` are initialized from it, in order of
    // declaration. The archive lies beside "Docs" and not inside it, so packing does not pick it
    // up.
    TemporaryFolder folder = TemporaryFolder::everyoneReaches();
    std::string parent = folder.string();
    std::string archive = folder / "Docs.zrk";

    Item() {
        folder.makeFolder("Docs/sub");
        testing::writeText(folder / "Docs/a.txt", "original text");
        testing::writeText(folder / "Docs/empty", "");
        testing::writeText(folder / "Docs/sub/b.txt", "more text");
        EXPECT_EQ(::symlink("../a.txt", (folder / "Docs/sub/link").c_str()), 0);
    }

    // Walks the disk anew on each call, so a test has to keep the result from before its change.
    ZrkArchive::Manifest manifest() const { return testing::manifestOf(parent, "Docs"); }
    void pack(const ZrkArchive::Manifest& manifest) const {
        testing::writeItemArchive(archive, manifest, parent, "Docs");
    }
    // For checks that are expected to fail: a verification that throws nothing is recorded as a
    // test failure. Tests that expect success call verifyAgainstOriginal() directly.
    std::string verify(const ZrkArchive::Manifest& manifest,
                       const std::shared_ptr<CompressionStop>& stop = nullptr) const {
        return testing::archiveErrorOf(
            [&] { ZrkArchive::verifyAgainstOriginal(archive, manifest, parent, stop); });
    }
};

// The frame around a difference that was found. Missing entries and a stop have messages of their
// own and do not use it.
std::string framed(const std::string& difference) {
    return "The archive did not match the original (" + difference + "), so nothing was removed.";
}

TEST(ArchiveVerification, AnUnchangedItemMatchesAndReportsProgress) {
    Item item;
    const auto manifest = item.manifest();
    item.pack(manifest);
    std::vector<ZrkArchive::Phase> phases;
    EXPECT_NO_THROW(ZrkArchive::verifyAgainstOriginal(
        item.archive, manifest, item.parent, nullptr,
        [&](ZrkArchive::Phase phase, std::int64_t, std::int64_t total) {
            phases.push_back(phase);
            // The total counts the contents of regular files: 13 bytes in a.txt, 0 in empty and 9
            // in b.txt make 22. The link adds nothing.
            EXPECT_EQ(total, manifest.bytes);
        }));
    ASSERT_FALSE(phases.empty());
    EXPECT_EQ(phases.front(), ZrkArchive::Phase::checking);
}

struct ChangeCase {
    const char* name;
    std::function<void(const TemporaryFolder&)> change;
    std::string expected;
};

TEST(ArchiveVerification, EachChangeAfterPackingIsNamed) {
    // The new text of a.txt is 13 bytes long, just like the old one, so the first case cannot be
    // recognised by size.
    const std::vector<ChangeCase> cases{
        {"content",
         [](const TemporaryFolder& f) { testing::writeText(f / "Docs/a.txt", "changed text!"); },
         framed("“Docs/a.txt” changed while it was being archived")},
        {"removed", [](const TemporaryFolder& f) { std::filesystem::remove(f / "Docs/sub/b.txt"); },
         framed("“Docs/sub/b.txt” vanished while it was being archived")},
        {"file became folder",
         [](const TemporaryFolder& f) {
             std::filesystem::remove(f / "Docs/a.txt");
             f.makeFolder("Docs/a.txt");
         },
         framed("“Docs/a.txt” changed type")},
        {"folder became file",
         [](const TemporaryFolder& f) {
             // This also removes b.txt and the link inside the folder, yet the error must name the
             // folder itself and not one of its lost children.
             std::filesystem::remove_all(f / "Docs/sub");
             testing::writeText(f / "Docs/sub", "");
         },
         framed("“Docs/sub” changed type")},
        {"link repointed",
         [](const TemporaryFolder& f) {
             // The old target "../a.txt" and the new one "b.txt" both lead to existing files, so
             // what has to be noticed is the target's text.
             std::filesystem::remove(f / "Docs/sub/link");
             std::filesystem::create_symlink("b.txt", f / "Docs/sub/link");
         },
         framed("the link “Docs/sub/link” changed")},
        {"link became file",
         [](const TemporaryFolder& f) {
             std::filesystem::remove(f / "Docs/sub/link");
             testing::writeText(f / "Docs/sub/link", "x");
         },
         framed("“Docs/sub/link” changed type")},
    };
    for (const auto& testCase : cases) {
        // A new item for each case keeps one change from reaching the next.
        Item item;
        const auto manifest = item.manifest();
        item.pack(manifest);
        testCase.change(item.folder);
        EXPECT_EQ(item.verify(manifest), testCase.expected) << testCase.name;
    }
}

TEST(ArchiveVerification, LinkTargetsCompareAsCanonicalText) {
    Item item;
    // The packed target has the bytes C3 A9 where the one on disk later has 65 CC 81. Both spell
    // the same character, so the check must accept them although the bytes differ. Neither target
    // exists, so there is no file behind the link to compare.
    std::filesystem::remove(item.folder / "Docs/sub/link");
    std::filesystem::create_symlink("caf\xC3\xA9", item.folder / "Docs/sub/link"); // composed é
    const auto manifest = item.manifest();
    item.pack(manifest);
    std::filesystem::remove(item.folder / "Docs/sub/link");
    std::filesystem::create_symlink("cafe\xCC\x81", item.folder / "Docs/sub/link"); // e + accent
    EXPECT_NO_THROW(ZrkArchive::verifyAgainstOriginal(item.archive, manifest, item.parent));
}

TEST(ArchiveVerification, AFileTheWriterPickedUpAppearsAndOneItNeverSawIsMissing) {
    Item item;
    const auto manifest = item.manifest();
    // Created after the manifest but before packing, so the archive holds a file that the manifest
    // does not list.
    testing::writeText(item.folder / "Docs/new.txt", "new");
    item.pack(manifest);
    EXPECT_EQ(item.verify(manifest), framed("“Docs/new.txt” appeared while it was being archived"));

    // Listed in the table of contents, but never written.
    Item other;
    auto withGhost = other.manifest();
    withGhost.entries.push_back({"Docs/ghost", ZrkArchive::Manifest::Kind::file, 1, 0});
    other.pack(withGhost);
    EXPECT_EQ(other.verify(withGhost),
              "“Docs/ghost” is missing from the archive (1 item in all), so nothing was removed.");
    // Packing again replaces the archive at the same path. With two entries missing, the test
    // fixes the count and the ending but leaves open which one is named.
    withGhost.entries.push_back({"Docs/ghost 2", ZrkArchive::Manifest::Kind::folder, 0, 0});
    other.pack(withGhost);
    const std::string two = other.verify(withGhost);
    EXPECT_TRUE(
        two.ends_with(" is missing from the archive (2 items in all), so nothing was removed."))
        << two;
}

TEST(ArchiveVerification, TheTableOfContentsMustComeFirstAndEveryEntryNeedsAName) {
    Item item;
    const auto manifest = item.manifest();
    const auto keys = FieldKeySet::parse(ZrkArchive::itemFieldKeys);
    // Writes the item's entries with no table of contents before them, so the first entry is
    // already the wrong one.
    testing::writeArchiveFile(item.archive, [&](ArchiveEncoder& encoder) {
        DirectoryWriter::writeDirectoryContents(encoder, item.parent, "Docs", *keys, {});
    });
    EXPECT_EQ(item.verify(manifest), framed("the table of contents is not the first entry"));

    testing::writeArchiveFile(item.archive, [&](ArchiveEncoder& encoder) {
        testing::writeTableOfContents(encoder, ZrkArchive::encodedManifest(manifest));
        // Has a type but no path. It follows a proper table of contents, so the check gets past
        // the first entry and reaches this one.
        ArchiveHeader nameless;
        nameless.append(FieldKeys::TYP, std::uint64_t{'F'});
        encoder.writeHeader(nameless);
    });
    EXPECT_EQ(item.verify(manifest), framed("an entry has no name"));
}

TEST(ArchiveVerification, AFileNamedLikeTheTableOfContentsIsNeverTakenAsChecked) {
    TemporaryFolder folder;
    testing::writeText(folder / ".kestrin-archive.json", "{}");
    const auto manifest = testing::manifestOf(folder.string(), ".kestrin-archive.json");
    const std::string archive = folder / "x.zrk";
    // The file is both listed and packed, yet the expected result is that it is missing: an entry
    // with this path does not count as proof that the item was archived.
    testing::writeItemArchive(archive, manifest, folder.string(), ".kestrin-archive.json");
    EXPECT_EQ(testing::archiveErrorOf(
                  [&] { ZrkArchive::verifyAgainstOriginal(archive, manifest, folder.string()); }),
              "“.kestrin-archive.json” is missing from the archive (1 item in all), so nothing "
              "was removed.");
}

TEST(ArchiveVerification, ADamagedArchiveIsFramedWithTheStreamsError) {
    Item item;
    const auto manifest = item.manifest();
    item.pack(manifest);
    auto bytes = testing::readBytes(item.archive);
    // Cuts the last 4 bytes off. The manifest and the disk still agree, so the error can come from
    // the shortened stream alone.
    bytes.resize(bytes.size() - 4);
    testing::writeBytes(item.archive, bytes);
    EXPECT_EQ(item.verify(manifest), framed("The archive cannot be read."));
}

TEST(ArchiveVerification, AStopWinsOverADifference) {
    Item item;
    const auto manifest = item.manifest();
    item.pack(manifest);
    // Leaves a real difference for the check to find, so the test shows that the stop takes
    // precedence and that its message comes without the frame.
    testing::writeText(item.folder / "Docs/a.txt", "changed text!");
    const auto stop = std::make_shared<CompressionStop>();
    stop->request();
    // A second request is allowed and leaves the stop requested.
    stop->request();
    EXPECT_TRUE(stop->isRequested());
    EXPECT_EQ(item.verify(manifest, stop), "Stopped.");
}

TEST(ArchiveVerification, AFileThatCannotBeReadAgainIsNamed) {
    Item item;
    const auto manifest = item.manifest();
    item.pack(manifest);
    ::chmod(item.parent.c_str(), 0755);
    ::chmod((item.folder / "Docs/a.txt").c_str(), 0);
    // Root reads every file, so the check runs as an unprivileged user in a child.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first, because a process that has given up root may no longer change it.
        // The switch needs the test to run as root; otherwise the child exits with 2. The other
        // codes are 0 for the expected error, 3 for a different text and 4 if nothing was thrown.
        // _exit() skips destructors, so the child does not clean up the folder its parent still
        // uses.
        if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) {
            ::_exit(2);
        }
        try {
            ZrkArchive::verifyAgainstOriginal(item.archive, manifest, item.parent);
        } catch (const ZrkArchive::ArchiveError& error) {
            ::_exit(std::string(error.what()) == framed("“Docs/a.txt” could not be read again")
                        ? 0
                        : 3);
        }
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child ended normally and was not killed by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace orvane
