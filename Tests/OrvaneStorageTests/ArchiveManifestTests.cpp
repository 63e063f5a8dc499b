/*
 * Checks how an archive's table of contents becomes JSON, is decoded again and is read from the
 * start of an archive file, and which message refuses a file that cannot be read. fixtureManifest
 * and fixtureJSON are two forms of the same data, so a change to one needs the same change in the
 * other. Most variants of the JSON are made from that text by one substitution and then written to
 * an archive in a temporary folder. Other cases write raw bytes to reach failures in the stream or
 * its first header. The last two tests cover the digest and free-space helpers, which need no
 * archive.
 */
#include "ArchiveTestSupport.hpp"
#include "Support/TemporaryFolder.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

namespace orvane {
namespace {

using testing::Bytes;
using testing::TemporaryFolder;
using Kind = ZrkArchive::Manifest::Kind;

ZrkArchive::Manifest fixtureManifest() {
    ZrkArchive::Manifest manifest;
    manifest.format = ZrkArchive::formatVersion;
    manifest.app = "Kestrin 1.0";
    // The fraction is there to be lost: the JSON form keeps whole seconds, so .75 becomes
    // 12:34:56Z.
    manifest.created = Date(1714566896.75);
    manifest.root = "Docs";
    manifest.originalPath = "/home/me/Docs";
    manifest.isFolder = true;
    manifest.files = 1;
    manifest.folders = 1;
    manifest.bytes = 12;
    // One entry of each kind, with times that test the number format: a whole number, an exact
    // half, a value below one, and more digits than a double can hold. Near 1.7 billion, doubles
    // lie about 0.00000024 apart, so .123456789 is written as .1234567 and still reads back as the
    // same double.
    manifest.entries = {
        {"Docs", Kind::folder, 0, 1714566896},
        {"Docs/a b.txt", Kind::file, 12, 1714566896.5},
        {"Docs/link", Kind::link, 5, 1714566896.123456789},
        {"Docs/pipe", Kind::other, 0, 0.25},
    };
    return manifest;
}

constexpr std::string_view fixtureJSON =
    R"({"app":"Kestrin 1.0","bytes":12,"created":"2024-05-01T12:34:56Z","entries":[)"
    R"({"m":1714566896,"p":"Docs","s":0,"t":"d"},)"
    R"({"m":1714566896.5,"p":"Docs/a b.txt","s":12,"t":"f"},)"
    R"({"m":1714566896.1234567,"p":"Docs/link","s":5,"t":"l"},)"
    R"({"m":0.25,"p":"Docs/pipe","s":0,"t":"o"}],)"
    R"("files":1,"folders":1,"format":1,"isFolder":true,"originalPath":"/home/me/Docs","root":"Docs"})";

TEST(ArchiveManifest, IsWrittenAsOneCompactLineWithSortedKeys) {
    EXPECT_EQ(ZrkArchive::encodedManifest(fixtureManifest()), fixtureJSON);
}

TEST(ArchiveManifest, ReadsBackEqualWithTheDateInWholeSeconds) {
    const auto back = JSONValue::parse(fixtureJSON).decode<ZrkArchive::Manifest>();
    auto expected = fixtureManifest();
    // Only this field needs adjusting, as the entry times survive the trip through text unchanged.
    expected.created = Date(1714566896);
    EXPECT_EQ(back, expected);
    // Entries that compare equal must also hash equally; entry 2 is the one whose written time has
    // fewer digits than the source literal.
    EXPECT_EQ(std::hash<ZrkArchive::Manifest::Entry>{}(back.entries[2]),
              std::hash<ZrkArchive::Manifest::Entry>{}(expected.entries[2]));
}

TEST(ArchiveManifest, KindLetters) {
    for (const auto kind : ZrkArchive::allManifestKinds) {
        EXPECT_EQ(ZrkArchive::manifestKind(ZrkArchive::rawValue(kind)), kind);
    }
    EXPECT_EQ(ZrkArchive::rawValue(Kind::folder), "d");
    // An unknown letter gives an empty result rather than an exception; the decoder's refusal of
    // such a letter is tested separately below.
    EXPECT_FALSE(ZrkArchive::manifestKind("x"));
    EXPECT_EQ(ZrkArchive::rawValue(ZrkArchive::Phase::checking), "checking");
}

// An archive whose table of contents holds `json` and nothing after it.
void writeManifestArchive(const std::string& path, const std::string& json) {
    testing::writeArchiveFile(
        path, [&](ArchiveEncoder& encoder) { testing::writeTableOfContents(encoder, json); });
}

// Changes the first occurrence only. If `from` is absent, the expectation fails and names it, and
// then std::string::replace throws out_of_range for npos, so a case cannot go on with unaltered
// text.
std::string replaced(std::string_view text, std::string_view from, std::string_view to) {
    std::string result(text);
    const auto at = result.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return result.replace(at, from.size(), to);
}

TEST(ArchiveManifest, ReadsTheTableOfContentsAndChecksItsVersion) {
    TemporaryFolder folder;
    const std::string path = folder / "Docs.zrk";
    const std::string notReadable = "The archive's table of contents cannot be read.";
    const std::string newer =
        "This archive was made by a newer Kestrin. Update the app to open it.";
    // Each pair is a JSON text and its expected error, empty where reading must succeed. Formats
    // -1, 0 and 2 are accepted although 1 is what gets written; 3 is the first refused as newer.
    // An unknown key is ignored, but an unknown kind letter, a missing root or size, or a date
    // given as a number makes the whole table unreadable.
    const std::vector<std::pair<std::string, std::string>> cases{
        {std::string(fixtureJSON), ""},
        {replaced(fixtureJSON, R"("format":1)", R"("format":0)"), ""},
        {replaced(fixtureJSON, R"("format":1)", R"("format":-1)"), ""},
        {replaced(fixtureJSON, R"("format":1)", R"("format":2)"), ""},
        {replaced(fixtureJSON, R"("format":1)", R"("format":3)"), newer},
        {replaced(fixtureJSON, R"("app")", R"("extra":[1],"app")"), ""},
        {replaced(fixtureJSON, R"("t":"o")", R"("t":"x")"), notReadable},
        {replaced(fixtureJSON, R"("root":"Docs")", R"("rooted":"Docs")"), notReadable},
        {replaced(fixtureJSON, R"(,"s":0,"t":"o")", R"(,"t":"o")"), notReadable},
        {replaced(fixtureJSON, R"("2024-05-01T12:34:56Z")", "1714566896"), notReadable},
        {"not json", notReadable},
    };
    for (const auto& [json, error] : cases) {
        // The same path is written anew for each case, so each read must see the current file.
        writeManifestArchive(path, json);
        if (error.empty()) {
            EXPECT_EQ(ZrkArchive::readManifest(path).root, "Docs") << json;
        } else {
            EXPECT_EQ(testing::archiveErrorOf([&] { ZrkArchive::readManifest(path); }), error)
                << json;
        }
    }
}

TEST(ArchiveManifest, TellsWhatIsNotAnArchive) {
    TemporaryFolder folder;
    const std::string path = folder / "x.zrk";
    const std::string notArchive = "This is not a Kestrin archive.";
    const std::string noContents = "This is not a Kestrin archive (it has no table of contents).";
    const auto errorFor = [&](const Bytes& file) {
        testing::writeBytes(path, file);
        return testing::archiveErrorOf([&] { ZrkArchive::readManifest(path); });
    };
    Bytes random(5000);
    for (std::size_t index = 0; index < random.size(); ++index) {
        // A fixed pattern instead of real randomness, so a failure repeats. The values stay within
        // 0 to 250 and begin 0, 138, 25.
        random[index] = static_cast<std::uint8_t>(index * 7919 % 251);
    }
    // The message depends on how far reading gets: these bytes as they stand are no archive, while
    // the same bytes wrapped by rawStream are an archive with no table of contents.
    EXPECT_EQ(errorFor(random), notArchive);
    EXPECT_EQ(errorFor({}), notArchive);
    EXPECT_EQ(errorFor(testing::rawStream(random)), noContents);
    EXPECT_EQ(errorFor(testing::craftedStream(archiveBlockSize, {})), noContents);
    // A header whose size is below its own prefix.
    EXPECT_EQ(errorFor(testing::rawStream(testing::bytesOf(std::string_view("AA01\x05\x00", 6)))),
              noContents);
    // A header cut short by the end of the stream.
    EXPECT_EQ(
        errorFor(testing::rawStream(testing::bytesOf(std::string_view("AA01\xFF\xFFTYP1F", 11)))),
        noContents);

    const auto headerOnly = [](const ArchiveHeader& header) {
        return testing::rawStream(header.encoded());
    };
    // The item's own first file where the table of contents belongs.
    ArchiveHeader otherFile = testing::tableOfContentsHeader(0);
    otherFile.append(FieldKeys::PAT, std::string("report.pdf"));
    EXPECT_EQ(errorFor(headerOnly(otherFile)), noContents);
    // The right path is not enough: with no DAT field, the header announces no contents to read.
    ArchiveHeader withoutData;
    withoutData.append(FieldKeys::PAT, std::string(ZrkArchive::manifestPath));
    EXPECT_EQ(errorFor(headerOnly(withoutData)), noContents);
    // Declared above 1 GiB: refused before anything is read or allocated.
    EXPECT_EQ(errorFor(headerOnly(testing::tableOfContentsHeader((1ULL << 30) + 1))), noContents);
    // Exactly 1 GiB is taken; this stream then ends, which is the stream's own error.
    testing::writeBytes(path, headerOnly(testing::tableOfContentsHeader(1ULL << 30)));
    // Only the exception type is checked here, since the message belongs to the stream and not to
    // the manifest reader.
    EXPECT_THROW(ZrkArchive::readManifest(path), ZrkArchive::ArchiveFormatError);

    EXPECT_EQ(testing::archiveErrorOf([&] { ZrkArchive::readManifest(folder / "absent.zrk"); }),
              "The archive cannot be opened: No such file or directory.");
}

TEST(ArchiveManifest, ReadsOnlyTheFirstEntry) {
    TemporaryFolder folder;
    const std::string path = folder / "x.zrk";
    testing::writeArchiveFile(path, [&](ArchiveEncoder& encoder) {
        testing::writeTableOfContents(encoder, std::string(fixtureJSON));
        ArchiveHeader item;
        item.append(FieldKeys::PAT, std::string("Docs"));
        // The declared size must match the blob written below, which is one full block.
        item.append(FieldKeys::DAT, FieldBlob{archiveBlockSize});
        encoder.writeHeader(item);
        encoder.writeBlob(FieldKeys::DAT, Bytes(archiveBlockSize, 1));
    });
    // Damage far after the table of contents is never reached.
    Bytes file = testing::readBytes(path);
    // Cutting ten bytes damages the end of the file, so a reader that went through the whole
    // stream would fail here.
    file.resize(file.size() - 10);
    testing::writeBytes(path, file);
    EXPECT_EQ(ZrkArchive::readManifest(path).entries.size(), 4U);
}

TEST(ArchiveHelpers, DigestOfAFileNeverFollowsALinkOrOpensAPipe) {
    TemporaryFolder folder;
    testing::writeText(folder / "empty", "");
    testing::writeText(folder / "abc", "abc");
    // The target is relative and exists beside the link, so an empty result below comes from the
    // link itself and not from a broken target.
    ASSERT_EQ(::symlink("abc", (folder / "link").c_str()), 0);
    // Opening a pipe for reading normally blocks until a writer appears, so a digest that opened
    // it could hang the test.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    const auto hex = [](const std::optional<std::array<std::uint8_t, 32>>& digest) {
        std::string text;
        // A missing digest becomes 64 zeros, so it shows up as a failed comparison instead of an
        // access to an empty optional.
        for (const auto byte : digest.value_or(std::array<std::uint8_t, 32>{})) {
            text += fmt::format("{:02x}", byte);
        }
        return text;
    };
    EXPECT_EQ(hex(ZrkArchive::sha256(folder / "empty")),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex(ZrkArchive::sha256(folder / "abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_FALSE(ZrkArchive::sha256(folder / "link"));
    EXPECT_FALSE(ZrkArchive::sha256(folder / "pipe"));
    EXPECT_FALSE(ZrkArchive::sha256(folder / "absent"));
    EXPECT_FALSE(ZrkArchive::sha256(folder.string()));
}

TEST(ArchiveHelpers, FreeSpaceOfTheVolumeOrNone) {
    TemporaryFolder folder;
    const auto free = ZrkArchive::freeSpace(folder.string());
    ASSERT_TRUE(free);
    EXPECT_GT(*free, 0);
    // A path that does not exist gives no value, which callers can tell apart from a full volume's
    // zero.
    EXPECT_FALSE(ZrkArchive::freeSpace(folder / "absent/deeper"));
}

} // namespace
} // namespace orvane
