#include "OrvaneStorage/Content/ContentProbe.hpp"
#include "Support/FixtureFile.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

namespace orvane {
namespace {

using namespace std::string_literals;
using testing::TemporaryFolder;

using testing::writeFixtureFile;

void setModified(const std::string& path, double secondsSince1970) {
    const auto whole = static_cast<time_t>(secondsSince1970);
    const timeval times[2] = {{whole, 0}, {whole, 0}};
    ASSERT_EQ(::lutimes(path.c_str(), times), 0);
}

struct KindCase {
    std::string bytes;
    std::string name;
    std::string kind;
};

TEST(ContentProbeTest, TellsEveryKindOfTheSignatureTableByItsFirstBytes) {
    const TemporaryFolder folder;
    const std::string padding(300, '\0');
    const std::vector<KindCase> cases{
        {"SQLite format 3\0"s + padding, "a", "SQLite database"},
        {"\x1F\x8B"s + padding, "b", "gzip archive"},
        {"PK\x03\x04"s + padding, "c", "zip archive"},
        {"%PDF-1.7"s + padding, "d", "PDF document"},
        {"\x89PNG\r\n"s + padding, "e", "PNG image"},
        {"\xFF\xD8\xFF", "f", "JPEG image"},
        {"GIF89a"s + padding, "g", "GIF image"},
        {"\xCF\xFA\xED\xFE"s + padding, "h", "Mach-O binary"},
        {"\xCA\xFE\xBA\xBE"s + padding, "i", "universal binary"},
        {"bplist00"s + padding, "j", "binary property list"},
        {"\0\0\0\x20"
         "ftypisom"s +
             padding,
         "k", "MPEG-4 media"},
        {"\x1A\x45\xDF\xA3"s + padding, "l", "Matroska video"},
        {"GGUF"s + padding, "m", "GGUF model weights"},
        {"xar!"s + padding, "n", "xar archive (installer package)"},
        {"7z\xBC\xAF\x27\x1C"s + padding, "o", "7-zip archive"},
        {"Rar!\x1A\x07"s + padding, "p", "RAR archive"},
        {"\x28\xB5\x2F\xFD"s + padding, "q", "zstd archive"},
        {std::string(257, '\0') + "ustar" + padding, "r", "tar archive"},
        {"QFI\xFB"s + padding, "s", "QCOW virtual disk"},
        {"OggS"s + padding, "t", "Ogg media"},
        {"ID3\x04"s + padding, "u", "MP3 audio"},
        {"RIFF\0\0\0\0WAVE"s + padding, "v", "RIFF media (WAV/AVI/WebP)"},
        // Past the table.
        {"koly"s + padding, "w", "disk image"},
        {"\x01\x02\x03\x04"s + padding, "Installer.DMG", "disk image"},
        {"\x1F\x8B"s + padding, "archive.dmg", "gzip archive"},
        {"0123456789", "x", "text"},
        {"abcdefghijklmnopqrs"s + '\0', "y", "binary data"},
        {"caf\xC3\xA9 na\xC3\xAFve r\xC3\xA9sum\xC3\xA9 " + std::string(100, 'a'), "z", "text"},
        // A file of 261 bytes cannot hold "ustar" at 257.
        {std::string(257, ' ') + "usta", "short-tar", "text"},
    };
    for (const auto& testCase : cases) {
        const std::string path = folder / testCase.name;
        writeFixtureFile(path, testCase.bytes);
        EXPECT_EQ(ContentProbe::fileKind(path), testCase.kind) << testCase.name;
    }
}

// Text in other scripts is text: each UTF-8 sequence is one character, not several bytes
// that count against the file; a sequence cut off at the end of the probe changes nothing.
TEST(ContentProbeTest, TextInOtherLanguagesIsTextWithASample) {
    const TemporaryFolder folder;
    const std::string german = "Grüße aus Köln, schöne Äpfel.";
    const std::string russian =
        "Привет из Москвы! Это обычный текстовый файл, а не двоичные данные.";
    const std::string chinese = "这是一个普通的文本文件，里面只有中文句子。";
    struct LanguageCase {
        const char* name;
        std::string bytes;
        std::string sample;
    };
    // Byte 512 falls inside a two-byte letter, so the probe sees only its first byte.
    const std::string cut = std::string(511, 'a') + "\xD0\x9F";
    const LanguageCase cases[] = {
        {"german.txt", german + "\n", german},
        {"russian.txt", russian + "\n", russian},
        {"chinese.txt", chinese + "\n", chinese},
        {"cut.txt", cut, std::string(100, 'a')},
    };
    for (const auto& testCase : cases) {
        const std::string path = folder / testCase.name;
        writeFixtureFile(path, testCase.bytes);
        EXPECT_EQ(ContentProbe::fileKind(path), "text") << testCase.name;
        EXPECT_EQ(ContentProbe::textSample(path, 100), testCase.sample) << testCase.name;
    }

    // Bytes that form no UTF-8 sequence are still binary data.
    std::string latin1;
    for (int i = 0; i < 50; ++i) {
        latin1 += "\xE4\xF6\xFC\xDF ";
    }
    const std::string invalid = folder / "latin1";
    writeFixtureFile(invalid, latin1);
    EXPECT_EQ(ContentProbe::fileKind(invalid), "binary data");
    EXPECT_EQ(ContentProbe::textSample(invalid, 40), std::nullopt);
}

TEST(ContentProbeTest, GivesNoKindForWhatCannotBeReadAsAFile) {
    const TemporaryFolder folder;
    writeFixtureFile(folder / "empty", "");
    writeFixtureFile(folder / "target", "%PDF-1.4");
    std::filesystem::create_directory(folder / "folder");
    std::filesystem::create_symlink(folder / "target", folder / "link");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    for (const char* name : {"empty", "missing", "folder", "link", "fifo"}) {
        EXPECT_EQ(ContentProbe::fileKind(folder / name), std::nullopt) << name;
        EXPECT_EQ(ContentProbe::textSample(folder / name, 40), std::nullopt) << name;
    }
}

TEST(ContentProbeTest, SamplesTextWithGapsCollapsedAndWithinTheLength) {
    const TemporaryFolder folder;
    const std::string hello = folder / "hello.txt";
    writeFixtureFile(hello, "  Hello\n\n\tworld ");
    EXPECT_EQ(ContentProbe::textSample(hello, 100), "Hello world");
    EXPECT_EQ(ContentProbe::textSample(hello, 3), "Hel");
    EXPECT_EQ(ContentProbe::textSample(hello, 6), "Hello");

    const std::string blank = folder / "blank.txt";
    writeFixtureFile(blank, " \n\t \r\n   ");
    EXPECT_EQ(ContentProbe::textSample(blank, 10), std::nullopt);

    const std::string binary = folder / "binary";
    writeFixtureFile(binary, "\x89PNG\r\n\x1A\n");
    EXPECT_EQ(ContentProbe::textSample(binary, 10), std::nullopt);

    // Accented letters count as one character each, and a sequence cut at byte 600 becomes a
    // replacement character, which is a gap.
    const std::string accents = folder / "accents.txt";
    writeFixtureFile(accents, std::string(599, 'a') + "\xC3\xA9");
    const auto sample = ContentProbe::textSample(accents, 1000);
    ASSERT_TRUE(sample);
    EXPECT_EQ(*sample, std::string(599, 'a'));
    const std::string short_ = folder / "short.txt";
    writeFixtureFile(short_, "\xC3\xA9t\xC3\xA9 " + std::string(80, 'x'));
    EXPECT_EQ(ContentProbe::textSample(short_, 3), "\xC3\xA9t\xC3\xA9");
}

TEST(ContentProbeTest, SummarisesAFolderByFilesExtensionsAndAge) {
    const TemporaryFolder folder;
    const Date now(1'700'000'000);
    const double day = 86400;
    // Twelve files: two thirds of the bytes in jpg, one third in png, 5 to 40 days old.
    for (int i = 0; i < 8; ++i) {
        const std::string path =
            folder / ("photos/" + std::to_string(i) + (i % 2 ? ".JPG" : ".jpg"));
        writeFixtureFile(path, std::string(100, 'x'));
        setModified(path, now.secondsSince1970 - (5 + i) * day - 10);
    }
    for (int i = 0; i < 4; ++i) {
        const std::string path = folder / ("shots/" + std::to_string(i) + ".png");
        writeFixtureFile(path, std::string(100, 'x'));
        setModified(path, now.secondsSince1970 - (40 - i) * day - 10);
    }
    const auto summary = ContentProbe::folderSummary(folder.string(), 1000, now);
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->text(), "12 files: jpg 67%, png 33%; 5 to 40 days old");
    EXPECT_EQ(summary->files, 12);
    EXPECT_FALSE(summary->truncated);

    // A cap: 2 folders and 3 files of the 14 entries.
    const auto capped = ContentProbe::folderSummary(folder.string(), 5, now);
    ASSERT_TRUE(capped);
    EXPECT_TRUE(capped->truncated);
    EXPECT_TRUE(capped->text().starts_with("more than ")) << capped->text();
    EXPECT_EQ(ContentProbe::folderSummary(folder.string(), 0, now), std::nullopt);
}

TEST(ContentProbeTest, FolderSummaryEdgeCases) {
    const TemporaryFolder folder;
    const Date now(1'700'000'000);
    folder.makeFolder("only/sub/deeper");
    EXPECT_EQ(ContentProbe::folderSummary(folder / "only", 100, now), std::nullopt);
    EXPECT_EQ(ContentProbe::folderSummary(folder / "missing", 100, now), std::nullopt);

    // Zero-byte files: no mix, no colon; one age.
    for (const char* name : {"zero/a.txt", "zero/b"}) {
        writeFixtureFile(folder / name, "");
        setModified(folder / name, now.secondsSince1970 - 3 * 86400 - 5);
    }
    const auto zero = ContentProbe::folderSummary(folder / "zero", 100, now);
    ASSERT_TRUE(zero);
    EXPECT_EQ(zero->text(), "2 files; 3 days old");

    // Long and missing extensions are one entry; a small share drops out.
    writeFixtureFile(folder / "mixed/archive.elevenchars", std::string(50, 'x'));
    writeFixtureFile(folder / "mixed/README", std::string(48, 'x'));
    writeFixtureFile(folder / "mixed/tiny.css", std::string(2, 'x'));
    for (const char* name : {"mixed/archive.elevenchars", "mixed/README", "mixed/tiny.css"}) {
        setModified(folder / name, now.secondsSince1970 + 86400); // future: age 0
    }
    const auto mixed = ContentProbe::folderSummary(folder / "mixed", 100, now);
    ASSERT_TRUE(mixed);
    EXPECT_EQ(mixed->text(), "3 files: no extension 98%; 0 days old");
    EXPECT_EQ(mixed->mix.size(), 1U);
}

} // namespace
} // namespace orvane

namespace orvane {
namespace {

// An ELF header of the given width and byte order with `type`, and program headers of the
// given types right after it.
std::string elf(bool wide, bool bigEndian, int type, const std::vector<std::uint32_t>& programs) {
    const std::size_t headerSize = wide ? 64 : 52;
    const std::size_t entrySize = wide ? 56 : 32;
    std::string bytes(headerSize + entrySize * programs.size() + 64, '\0');
    const auto put = [&](std::size_t at, std::uint64_t value, std::size_t size) {
        for (std::size_t index = 0; index < size; ++index) {
            const std::size_t shift = 8 * (bigEndian ? size - 1 - index : index);
            bytes[at + index] = static_cast<char>((value >> shift) & 0xFF);
        }
    };
    bytes.replace(0, 4,
                  "\x7F"
                  "ELF");
    bytes[4] = wide ? 2 : 1;
    bytes[5] = bigEndian ? 2 : 1;
    bytes[6] = 1;
    put(16, static_cast<std::uint64_t>(type), 2);
    put(wide ? 32 : 28, headerSize, wide ? 8 : 4);
    put(wide ? 54 : 42, entrySize, 2);
    put(wide ? 56 : 44, programs.size(), 2);
    for (std::size_t index = 0; index < programs.size(); ++index) {
        put(headerSize + index * entrySize, programs[index], 4);
    }
    return bytes;
}

// This system's executables, packages, compressed streams and images are told by their
// content, whatever their names.
TEST(ContentProbeTest, TellsLinuxExecutablesPackagesAndImages) {
    const testing::TemporaryFolder folder;
    constexpr std::uint32_t load = 1;
    constexpr std::uint32_t interpreter = 3;
    constexpr std::uint32_t header = 6;
    std::string iso(40000, '\0');
    iso.replace(32769, 5, "CD001");
    std::string hybrid = iso;
    hybrid.replace(0, 4, "\x33\xED\x90\x90"s);
    std::string gzipWithDescriptor = iso;
    gzipWithDescriptor.replace(0, 2, "\x1F\x8B"s);
    const std::vector<KindCase> cases{
        {elf(true, false, 2, {header, interpreter, load}), "static", "ELF executable"},
        {elf(true, false, 3, {header, interpreter, load}), "pie", "ELF executable"},
        {elf(true, false, 3, {load, load}), "libz.so.1", "ELF shared library"},
        {elf(false, true, 2, {load}), "mips", "ELF executable"},
        {elf(false, false, 3, {load}), "lib32.so", "ELF shared library"},
        {elf(true, false, 1, {}), "main.o", "ELF object file"},
        {elf(true, false, 4, {}), "core.1234", "ELF core dump"},
        {"\x7F"
         "ELF\x02\x01"s,
         "cut", "ELF binary"},
        {"!<arch>\ndebian-binary   1700000000  0     0     100644  4         `\n2.0\n"s +
             std::string(300, '\0'),
         "code.deb", "Debian package"},
        {"\xED\xAB\xEE\xDB\x03\x00"s + std::string(300, '\0'), "tool.rpm", "RPM package"},
        {"\xFD"
         "7zXZ\x00\x00\x04"s +
             std::string(300, '\0'),
         "a.xz", "xz archive"},
        {"BZh91AY&SY"s + std::string(300, '\0'), "a.bz2", "bzip2 archive"},
        {"hsqs\x2A\x00\x00\x00"s + std::string(300, '\0'), "core22.snap", "squashfs image"},
        {iso, "debian.iso", "ISO 9660 disk image"},
        {hybrid, "ubuntu-hybrid.img", "ISO 9660 disk image"},
        {gzipWithDescriptor, "archive.gz", "gzip archive"},
        // Too short to hold the descriptor: read no further than the head.
        {iso.substr(0, 500), "short.iso", "binary data"},
    };
    for (const auto& testCase : cases) {
        const std::string path = folder / testCase.name;
        writeFixtureFile(path, testCase.bytes);
        EXPECT_EQ(ContentProbe::fileKind(path), testCase.kind) << testCase.name;
    }
}

} // namespace
} // namespace orvane
