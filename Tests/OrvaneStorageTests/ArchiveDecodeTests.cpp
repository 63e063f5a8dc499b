#include "ArchiveTestSupport.hpp"
#include "Support/TemporaryFolder.hpp"

#include <sys/stat.h>
#include <sys/xattr.h>

namespace orvane {
namespace {

using testing::Bytes;
using testing::TemporaryFolder;

Bytes patterned(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t index = 0; index < count; ++index) {
        bytes[index] = static_cast<std::uint8_t>((index * 31) ^ (index >> 12));
    }
    return bytes;
}

Bytes digestBytes(const std::string& path) {
    const auto digest = ZrkArchive::sha256(path);
    return digest ? Bytes(digest->begin(), digest->end()) : Bytes();
}

// A folder with every kind of object the writer stores.
struct Fixture {
    TemporaryFolder folder;
    std::string parent = folder.string();

    Fixture() {
        folder.makeFolder("Docs/sub");
        testing::writeText(folder / "Docs/a.txt", "hello archive\n");
        testing::writeText(folder / "Docs/empty", "");
        testing::writeBytes(folder / "Docs/sub/large.bin", patterned(17 * 1024 * 1024 + 3));
        EXPECT_EQ(::link((folder / "Docs/a.txt").c_str(), (folder / "Docs/sub/hard").c_str()), 0);
        EXPECT_EQ(::symlink("../a.txt", (folder / "Docs/sub/link").c_str()), 0);
        EXPECT_EQ(::mkfifo((folder / "Docs/pipe").c_str(), 0640), 0);
        EXPECT_EQ(::chmod((folder / "Docs/empty").c_str(), 0600), 0);
        ::setxattr((folder / "Docs/a.txt").c_str(), "user.colour", "blue", 4, 0);
    }
};

TEST(ArchiveDecode, EveryKindOfEntryRoundTrips) {
    Fixture fixture;
    const std::string archive = fixture.folder / "Docs.zrk";
    const auto manifest = testing::manifestOf(fixture.parent, "Docs");
    testing::writeItemArchive(archive, manifest, fixture.parent, "Docs");
    testing::RecordingSink sink;
    ZrkArchive::decode(archive, sink);

    std::vector<std::string> paths;
    for (const auto& entry : sink.entries) {
        paths.push_back(ZrkArchive::string(entry.header, "PAT").value_or("?"));
    }
    const std::vector<std::string> expectedPaths{".kestrin-archive.json",
                                                 "Docs",
                                                 "Docs/a.txt",
                                                 "Docs/empty",
                                                 "Docs/pipe",
                                                 "Docs/sub",
                                                 "Docs/sub/hard",
                                                 "Docs/sub/large.bin",
                                                 "Docs/sub/link"};
    EXPECT_EQ(paths, expectedPaths);
    EXPECT_EQ(sink.closes, 1);
    EXPECT_EQ(sink.cancels, 0);

    const auto& contents = sink.entries.front();
    ASSERT_EQ(contents.blobs.size(), 1U);
    EXPECT_EQ(contents.blobs[0].second, testing::bytesOf(ZrkArchive::encodedManifest(manifest)));

    const auto type = [&](const std::string& path) {
        return ZrkArchive::uint(sink.find(path)->header, "TYP").value_or(0);
    };
    EXPECT_EQ(type("Docs"), std::uint64_t{'D'});
    EXPECT_EQ(type("Docs/a.txt"), std::uint64_t{'F'});
    EXPECT_EQ(type("Docs/pipe"), std::uint64_t{'P'});
    EXPECT_EQ(type("Docs/sub/link"), std::uint64_t{'L'});

    for (const std::string file :
         {"Docs/a.txt", "Docs/empty", "Docs/sub/large.bin", "Docs/sub/hard"}) {
        const auto* entry = sink.find(file);
        const Bytes data = entry->blobs.empty() ? Bytes() : entry->blobs.front().second;
        EXPECT_EQ(data, testing::readBytes(fixture.folder / file)) << file;
        EXPECT_EQ(ZrkArchive::digest(entry->header), digestBytes(fixture.folder / file)) << file;
    }
    EXPECT_GT(sink.pieces, 17); // a large file comes in pieces

    const auto& text = sink.find("Docs/a.txt")->header;
    struct stat status {};
    ASSERT_EQ(::lstat((fixture.folder / "Docs/a.txt").c_str(), &status), 0);
    EXPECT_EQ(ZrkArchive::uint(text, "MOD"), status.st_mode & 07777);
    EXPECT_EQ(
        std::get<FieldTime>(*text.field(FieldKeys::MTM)),
        (FieldTime{status.st_mtim.tv_sec, static_cast<std::uint32_t>(status.st_mtim.tv_nsec)}));
    EXPECT_EQ(ZrkArchive::uint(sink.find("Docs/empty")->header, "MOD"), 0600U);
    EXPECT_EQ(ZrkArchive::uint(text, "HLC"),
              ZrkArchive::uint(sink.find("Docs/sub/hard")->header, "HLC"));
    EXPECT_FALSE(ZrkArchive::uint(sink.find("Docs/empty")->header, "HLC"));
    EXPECT_EQ(ZrkArchive::string(sink.find("Docs/sub/link")->header, "LNK"), "../a.txt");
    EXPECT_FALSE(sink.find("Docs/pipe")->header.field(FieldKeys::DAT));
    EXPECT_FALSE(text.field(*FieldKey::make("UID"))); // owners are not stored
    if (::getxattr((fixture.folder / "Docs/a.txt").c_str(), "user.colour", nullptr, 0) == 4) {
        Bytes record{20, 0, 0, 0}; // 4 + name + NUL + value
        const Bytes nameAndValue = testing::bytesOf(std::string_view("user.colour\0blue", 16));
        record.insert(record.end(), nameAndValue.begin(), nameAndValue.end());
        const auto& blobs = sink.find("Docs/a.txt")->blobs;
        ASSERT_EQ(blobs.size(), 2U);
        EXPECT_EQ(blobs[1].first, "XAT");
        EXPECT_EQ(blobs[1].second, record);
    }
}

// The walk creation uses for a single file: the folder that holds it, pruned to the file.
TEST(ArchiveDecode, ASingleFileIsTheOnlyEntryAfterTheTableOfContents) {
    TemporaryFolder folder;
    folder.makeFolder("Documents/other");
    testing::writeText(folder / "Documents/report.pdf", "%PDF-1.7");
    testing::writeText(folder / "Documents/report.pdf.txt", "no");
    testing::writeText(folder / "Documents/other/report.pdf", "no");
    const std::string parent = folder / "Documents";
    const auto keys = FieldKeySet::parse(ZrkArchive::itemFieldKeys);
    const std::string archive = folder / "report.pdf.zrk";
    testing::writeArchiveFile(archive, [&](ArchiveEncoder& encoder) {
        testing::writeTableOfContents(encoder, "{}");
        DirectoryWriter::writeDirectoryContents(
            encoder, parent, std::nullopt, *keys,
            [](EntryMessage message, std::string_view path, const ArchiveHeader*) {
                if (message == EntryMessage::searchPruneDirectory) {
                    return path.empty() || path == "." ? EntryMessageStatus::ok
                                                       : EntryMessageStatus::skip;
                }
                return path == "report.pdf" ? EntryMessageStatus::ok : EntryMessageStatus::skip;
            });
    });
    testing::RecordingSink sink;
    ZrkArchive::decode(archive, sink);
    ASSERT_EQ(sink.entries.size(), 2U);
    EXPECT_EQ(ZrkArchive::string(sink.entries[1].header, "PAT"), "report.pdf");
    EXPECT_EQ(sink.entries[1].blobs.at(0).second, testing::bytesOf("%PDF-1.7"));
}

class ThrowingSink : public testing::RecordingSink, public DecodeSink {
public:
    explicit ThrowingSink(std::string failOn) : failOn_(std::move(failOn)) {}
    void writeHeader(const ArchiveHeader& header) override {
        if (ZrkArchive::string(header, "PAT") == failOn_) {
            throw ZrkArchive::ArchiveError::stopped();
        }
        RecordingSink::writeHeader(header);
    }
    void finish() override { finishedAfter = static_cast<int>(entries.size()), ++finishes; }
    void close() override {
        closedAfterFinish = finishes == 1;
        RecordingSink::close();
    }
    int finishes = 0;
    int finishedAfter = -1;
    bool closedAfterFinish = false;

private:
    std::string failOn_;
};

TEST(ArchiveDecode, TheSinkGetsFinishThenCloseOrCancelWithItsOwnError) {
    Fixture fixture;
    const std::string archive = fixture.folder / "Docs.zrk";
    testing::writeItemArchive(archive, testing::manifestOf(fixture.parent, "Docs"), fixture.parent,
                              "Docs");
    ThrowingSink finishing("never");
    ZrkArchive::decode(archive, finishing);
    EXPECT_EQ(finishing.finishedAfter, 9);
    EXPECT_TRUE(finishing.closedAfterFinish);

    ThrowingSink failing("Docs/sub");
    try {
        ZrkArchive::decode(archive, failing);
        ADD_FAILURE() << "the sink's error was lost";
    } catch (const ZrkArchive::ArchiveError& error) {
        EXPECT_EQ(error, ZrkArchive::ArchiveError::stopped());
    }
    EXPECT_EQ(failing.finishes, 0);
    EXPECT_EQ(failing.cancels, 1);
    EXPECT_EQ(failing.closes, 0);
    EXPECT_EQ(failing.entries.size(), 5U);
}

TEST(ArchiveDecode, TheFilterSkipsOrCancelsEntries) {
    Fixture fixture;
    const std::string archive = fixture.folder / "Docs.zrk";
    testing::writeItemArchive(archive, testing::manifestOf(fixture.parent, "Docs"), fixture.parent,
                              "Docs");
    testing::RecordingSink kept;
    ZrkArchive::decode(
        archive, kept,
        [](EntryMessage message, std::string_view path, const ArchiveHeader* header) {
            EXPECT_EQ(message, EntryMessage::processExclude);
            EXPECT_NE(header, nullptr);
            return path.starts_with("Docs/sub") ? EntryMessageStatus::skip : EntryMessageStatus::ok;
        });
    EXPECT_EQ(kept.entries.size(), 5U);
    EXPECT_EQ(kept.find("Docs/a.txt")->blobs.at(0).second, testing::bytesOf("hello archive\n"));

    testing::RecordingSink cancelled;
    EXPECT_THROW(ZrkArchive::decode(archive, cancelled,
                                    [](EntryMessage, std::string_view path, const ArchiveHeader*) {
                                        return path == "Docs/empty" ? EntryMessageStatus::cancel
                                                                    : EntryMessageStatus::ok;
                                    }),
                 ZrkArchive::ArchiveError);
    EXPECT_EQ(cancelled.cancels, 1);
}

TEST(ArchiveDecode, DamagedOrForeignFilesCannotBeRead) {
    Fixture fixture;
    const std::string archive = fixture.folder / "Docs.zrk";
    testing::writeItemArchive(archive, testing::manifestOf(fixture.parent, "Docs"), fixture.parent,
                              "Docs");
    const Bytes whole = testing::readBytes(archive);
    const std::string damaged = fixture.folder / "damaged.zrk";
    const auto errorFor = [&](const Bytes& file) {
        testing::writeBytes(damaged, file);
        testing::RecordingSink sink;
        const std::string error =
            testing::archiveErrorOf([&] { ZrkArchive::decode(damaged, sink); });
        EXPECT_EQ(sink.closes, 0);
        return error;
    };
    const std::string cannotRead = "The archive cannot be read.";
    EXPECT_EQ(errorFor(Bytes(whole.begin(),
                             whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 2))),
              cannotRead);
    Bytes flipped = whole;
    flipped[whole.size() / 3] ^= 0x55;
    EXPECT_EQ(errorFor(flipped), cannotRead);
    EXPECT_EQ(errorFor(testing::bytesOf("PK\x03\x04 not an archive")), cannotRead);
    EXPECT_EQ(testing::archiveErrorOf([&] {
                  testing::RecordingSink sink;
                  ZrkArchive::decode(fixture.folder / "absent.zrk", sink);
              }),
              "The archive cannot be opened: No such file or directory.");
}

} // namespace
} // namespace orvane
