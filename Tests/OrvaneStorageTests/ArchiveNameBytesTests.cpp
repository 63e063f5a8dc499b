/*
 * Takes file names with bytes that are invalid in UTF-8 through archiving, reading the table of
 * contents, extraction and the check made before an original is removed. The first two tests
 * extract back to the place the item was archived from, so their results mean something only once
 * the original is gone. The third builds a mismatched archive by hand and calls the check
 * directly. The last works on JSON text alone and touches no files.
 */
#include "ArchiveExtractionSupport.hpp"
#include "OrvaneCore/Text/UTF8.hpp"

#include <filesystem>

// Names are bytes: names that are not UTF-8 go into an archive and come out as the same bytes,
// and an archive that could not give a name back is never allowed to remove the original.
namespace orvane {
namespace {

using testing::ArchiveHome;
namespace Zrk = ZrkArchive;

// A Latin-1 é, a byte that is never UTF-8, and a lone continuation byte.
const std::string latin1Name = "single\xE9.txt";
const std::string badName = "bad\xFF.txt";
// The character after a hex escape must not itself be a hex digit, or the compiler would take it
// into the escape; y ends \x80 here.
const std::string loneContinuation = "x\x80y";

// Lists one level only, without descending. The sort is needed because directory iteration has no
// fixed order; strings compare by unsigned bytes, so names with high bytes have a definite place
// too.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ArchiveNameBytes, AFolderOfNamesThatAreNotUTF8ComesBackByteForByte) {
    ArchiveHome home;
    home.folder.makeFolder("home/Documents/N/" + loneContinuation);
    testing::writeText(home / "N/good.txt", "ok\n");
    testing::writeText(home / ("N/" + badName), "x\n");
    testing::writeText(home / ("N/" + loneContinuation + "/" + latin1Name), "inner\n");

    const auto created = Zrk::create(home / "N", home.home, nullptr, {}, "1.0");
    // Stops the test here, since with the original still in place the names and contents checked
    // later could be its own and not extracted ones.
    ASSERT_TRUE(created.removedOriginal);
    const auto manifest = Zrk::readManifest(created.archive);
    EXPECT_EQ(manifest, created.manifest);
    std::vector<std::string> paths;
    for (const auto& entry : manifest.entries) {
        paths.push_back(entry.p);
    }
    // The order is part of the expectation: a folder comes before what it holds, and the siblings
    // here follow their bytes, b, g, then x.
    EXPECT_EQ(paths,
              (std::vector<std::string>{"N", "N/" + badName, "N/good.txt", "N/" + loneContinuation,
                                        "N/" + loneContinuation + "/" + latin1Name}));

    const auto prepared = Zrk::prepareExtraction(created.archive);
    const auto finished = Zrk::finish(prepared, Zrk::ConflictPolicy::keepExisting);
    EXPECT_TRUE(finished.problems.empty());
    EXPECT_TRUE(finished.archiveDeleted);
    // This covers only the top level of N; the file inside the subfolder is checked by reading it
    // through its raw path below.
    EXPECT_EQ(namesIn(home / "N"),
              (std::vector<std::string>{badName, "good.txt", loneContinuation}));
    EXPECT_EQ(testing::readBytes(home / ("N/" + badName)), testing::bytesOf("x\n"));
    EXPECT_EQ(testing::readBytes(home / ("N/" + loneContinuation + "/" + latin1Name)),
              testing::bytesOf("inner\n"));
}

TEST(ArchiveNameBytes, ASelectionBesideSuchANameAndASingleSuchFileExtract) {
    ArchiveHome home;
    home.folder.makeFolder("home/Documents/N");
    testing::writeText(home / "N/good.txt", "ok\n");
    testing::writeText(home / ("N/" + badName), "x\n");
    const std::string folderArchive = home.archive("N");
    // A selection names entries by their path in the table of contents, starting with the root,
    // hence N/good.txt and not good.txt.
    const auto prepared =
        Zrk::prepareExtraction(folderArchive, std::vector<std::string>{"N/good.txt"});
    Zrk::finish(prepared, Zrk::ConflictPolicy::keepExisting);
    // Finding good.txt alone shows both that the original folder had gone and that the unselected
    // name was left out.
    EXPECT_EQ(namesIn(home / "N"), (std::vector<std::string>{"good.txt"}));

    testing::writeText(home / latin1Name, "one file\n");
    const std::string fileArchive = home.archive(latin1Name);
    // The suffix is added to the full name, so the file's own extension stays: single\xE9.txt
    // becomes single\xE9.txt.zrk.
    EXPECT_EQ(fileArchive, home / (latin1Name + ".zrk"));
    EXPECT_EQ(Zrk::readManifest(fileArchive).root, latin1Name);
    const auto single =
        Zrk::finish(Zrk::prepareExtraction(fileArchive), Zrk::ConflictPolicy::keepExisting);
    EXPECT_EQ(single.placed, (std::vector<std::string>{latin1Name}));
    EXPECT_EQ(testing::readBytes(home / latin1Name), testing::bytesOf("one file\n"));
}

TEST(ArchiveNameBytes, ATableOfContentsThatCannotGiveANameBackStopsTheRemoval) {
    // What a writer that repairs names stores: the name with U+FFFD, while the item on disk
    // and its entries carry the raw byte.
    testing::TemporaryFolder folder;
    folder.makeFolder("N");
    testing::writeText(folder / ("N/" + badName), "x\n");
    const auto manifest = testing::manifestOf(folder.string(), "N");
    // Both manifests describe the same item and differ only in the entry for the bad name; the
    // entry N is plain ASCII and passes through the repair unchanged.
    auto repaired = manifest;
    for (auto& entry : repaired.entries) {
        entry.p = repairedUTF8(entry.p);
    }
    const std::string archive = folder / "N.zrk";
    // The stored table of contents is the repaired one, while the item itself is taken from the
    // real folder.
    testing::writeItemArchive(archive, repaired, folder.string(), "N");
    // The check receives the unrepaired manifest, so the stored table differs from it by one name,
    // and that alone must be enough to refuse.
    EXPECT_EQ(testing::archiveErrorOf(
                  [&] { Zrk::verifyAgainstOriginal(archive, manifest, folder.string()); }),
              "The archive did not match the original (the table of contents reads back "
              "differently), so nothing was removed.");
}

TEST(ArchiveNameBytes, TablesOfContentsWrittenBeforeReadAndAreWrittenTheSameWay) {
    // An earlier writer stored a repaired name; names that are UTF-8 keep their old form.
    const std::string json =
        R"({"app":"Kestrin 1.0","bytes":2,"created":"2024-05-01T12:34:56Z","entries":[)"
        R"({"m":1700000000,"p":"N","s":0,"t":"d"},)"
        R"({"m":1700000000.5,"p":"N/bad\ufffd.txt","s":2,"t":"f"}],)"
        R"("files":1,"folders":1,"format":1,"isFolder":true,"originalPath":"/home/a/N","root":"N"})";
    const auto manifest = JSONValue::parse(json).decode<Zrk::Manifest>();
    // Guards the index into entries on the next line.
    ASSERT_EQ(manifest.entries.size(), 2U);
    EXPECT_EQ(manifest.entries[1].p, "N/bad\xEF\xBF\xBD.txt");
    // Writing is not a copy of the input text: the escape comes out as the three UTF-8 bytes
    // themselves, with everything else the same. Those bytes stand in an ordinary literal between
    // the raw ones, because raw strings do not process escapes.
    EXPECT_EQ(Zrk::encodedManifest(manifest),
              std::string(R"({"app":"Kestrin 1.0","bytes":2,"created":"2024-05-01T12:34:56Z",)"
                          R"("entries":[{"m":1700000000,"p":"N","s":0,"t":"d"},)"
                          R"({"m":1700000000.5,"p":"N/bad)") +
                  "\xEF\xBF\xBD" +
                  R"(.txt","s":2,"t":"f"}],"files":1,"folders":1,"format":1,"isFolder":true,)"
                  R"("originalPath":"/home/a/N","root":"N"})");
}

} // namespace
} // namespace orvane
