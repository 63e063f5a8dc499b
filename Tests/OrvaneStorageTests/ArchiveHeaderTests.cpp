/*
 * Pins down the byte layout of ArchiveHeader from both sides: headers built with append are
 * encoded and compared or read back, and handwritten bytes are parsed or refused. A header is a
 * four-byte magic, a two-byte size with its low byte first, and then the fields, each a
 * three-letter key, a subtype character and the value that subtype calls for. The size counts the
 * whole header, its six-byte prefix included. Reading takes two steps, first the size from the
 * prefix and then the fields behind it, which the parsed helper joins.
 */
#include "ArchiveTestSupport.hpp"
#include "OrvaneStorage/Archive/ArchiveHeader.hpp"

#include <stdexcept>

namespace orvane {
namespace {

using testing::Bytes;
using namespace std::string_view_literals;

// Accepts only a buffer that holds exactly one header: the size in the prefix must equal the
// buffer's length, so a missing or extra byte gives nullopt before any field is read. parseFields
// gets the bytes after the prefix, not the prefix itself.
std::optional<ArchiveHeader> parsed(const Bytes& encoded) {
    const auto size = ArchiveHeader::sizeFromPrefix(encoded);
    if (!size || *size != encoded.size()) {
        return std::nullopt;
    }
    return ArchiveHeader::parseFields(std::span(encoded).subspan(ArchiveHeader::prefixSize));
}

TEST(ArchiveHeader, TheTableOfContentsHeaderHasItsExactBytes) {
    const Bytes encoded = testing::tableOfContentsHeader(300).encoded();
    Bytes expected = testing::bytesOf("AA01");
    // 50 is the 6 prefix bytes plus 44 bytes of fields: 5 for TYP, 4 + 2 + 21 for PAT, 6 for MOD
    // and 6 for DAT.
    expected.insert(expected.end(), {50, 0});
    // The sv suffix keeps the zero bytes inside the literal, where a plain C string would end.
    // Numbers have their low byte first: \x2C\x01 is 0x012C, the 300 passed in above, and \xA4\x01
    // is 0644.
    const Bytes fields = testing::bytesOf("TYP1F"
                                          "PATP\x15\x00"
                                          ".kestrin-archive.json"
                                          "MOD2\xA4\x01"
                                          "DATA\x2C\x01"sv);
    ASSERT_EQ(fields.size(), 44U);
    expected.insert(expected.end(), fields.begin(), fields.end());
    EXPECT_EQ(encoded, expected);
}

TEST(ArchiveHeader, EveryFieldKindRoundTrips) {
    ArchiveHeader header;
    header.append(*FieldKey::make("FLG"), FieldFlag{});
    // The four integers sit on the width limits: 0xFF is the last to fit one byte, and the others
    // are the first too large for one, two and four bytes.
    header.append(*FieldKey::make("UI1"), std::uint64_t{0xFF});
    header.append(*FieldKey::make("UI2"), std::uint64_t{0x100});
    header.append(*FieldKey::make("UI4"), std::uint64_t{0x10000});
    header.append(*FieldKey::make("UI8"), std::uint64_t{0x100000000ULL});
    header.append(FieldKeys::PAT, std::string("Reports/2023/q1 ä.pdf"));
    header.append(*FieldKey::make("EMP"), std::string());
    header.append(*FieldKey::make("CKS"), FieldHash{HashFunction::crc32, Bytes(4, 1)});
    header.append(*FieldKey::make("SH1"), FieldHash{HashFunction::sha1, Bytes(20, 2)});
    header.append(FieldKeys::SH2, FieldHash{HashFunction::sha256, Bytes(32, 3)});
    header.append(*FieldKey::make("SH3"), FieldHash{HashFunction::sha384, Bytes(48, 4)});
    header.append(*FieldKey::make("SH5"), FieldHash{HashFunction::sha512, Bytes(64, 5)});
    // Negative seconds together with a full nine-digit fraction show that the sign survives and
    // the fraction is not folded into the seconds.
    header.append(FieldKeys::MTM, FieldTime{-5, 999999999});
    // A blob field holds just a length, so a blob of 4 GiB costs the header a few bytes and no
    // blob data is needed here. These lengths also straddle the width limits.
    header.append(FieldKeys::DAT, FieldBlob{0xFFFF});
    header.append(FieldKeys::XAT, FieldBlob{0x10000});
    header.append(FieldKeys::ACL, FieldBlob{0x100000000ULL});
    const auto back = parsed(header.encoded());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, header);
    const auto blobs = back->blobs();
    ASSERT_EQ(blobs.size(), 3U);
    EXPECT_EQ(blobs[0].first, FieldKeys::DAT);
    EXPECT_EQ(blobs[2].second, 0x100000000ULL);
}

TEST(ArchiveHeader, ReadsSecondsOnlyTimesAndTheOlderMagic) {
    Bytes encoded = testing::bytesOf("YAA1");
    // 18 is the 6 prefix bytes, the 4 of MTMS and 8 for the seconds. With no fraction stored, the
    // time reads back as {1, 0}.
    encoded.insert(encoded.end(), {18, 0});
    const Bytes field = testing::bytesOf("MTMS\x01\x00\x00\x00\x00\x00\x00\x00"sv);
    encoded.insert(encoded.end(), field.begin(), field.end());
    const auto header = parsed(encoded);
    ASSERT_TRUE(header);
    EXPECT_EQ(std::get<FieldTime>(*header->field(FieldKeys::MTM)), (FieldTime{1, 0}));
}

TEST(ArchiveHeader, RefusesDamagedHeaders) {
    // Writes a correct magic and size around the given fields, so that a refusal has to come from
    // parseFields and not from the prefix check in parsed.
    const auto withFields = [](std::string_view fields) {
        Bytes bytes = testing::bytesOf("AA01");
        const auto size = fields.size() + 6;
        bytes.push_back(static_cast<std::uint8_t>(size));
        bytes.push_back(static_cast<std::uint8_t>(size >> 8));
        bytes.insert(bytes.end(), fields.begin(), fields.end());
        return bytes;
    };
    const std::vector<std::pair<const char*, Bytes>> cases{
        {"unknown subtype", withFields("TYPX")},
        {"lower-case key", withFields("typ1F")},
        {"key cut short", withFields("TY")},
        {"number runs past the end", withFields("MOD4\x01\x02")},
        {"text runs past the end", withFields("PATP\x09\x00short"sv)},
        {"blob size runs past the end", withFields("DATC\x01")},
        {"digest cut short", withFields("SH2H\x01\x02")},
        {"repeated key", withFields("TYP1FTYP1D")},
    };
    for (const auto& [name, bytes] : cases) {
        EXPECT_FALSE(parsed(bytes)) << name;
    }
    // Three bad prefixes: a size of 5, less than the prefix itself, an unknown magic, and five
    // bytes where six are needed.
    EXPECT_FALSE(ArchiveHeader::sizeFromPrefix(testing::bytesOf("AA01\x05\x00"sv)));
    EXPECT_FALSE(ArchiveHeader::sizeFromPrefix(testing::bytesOf("AA02\x06\x00"sv)));
    EXPECT_FALSE(ArchiveHeader::sizeFromPrefix(testing::bytesOf("AA01\x06")));
}

TEST(ArchiveHeader, AHeaderBeyondTheSizeFieldCannotBeEncoded) {
    ArchiveHeader header;
    // This text still fits its own two-byte length, but with 12 more bytes the header comes to
    // 65547, too much for the size field. The 65536 bytes of the next text do not even fit the
    // text length.
    header.append(FieldKeys::PAT, std::string(65535, 'a'));
    EXPECT_THROW(header.encoded(), std::length_error);
    ArchiveHeader longText;
    longText.append(FieldKeys::PAT, std::string(65536, 'a'));
    EXPECT_THROW(longText.encoded(), std::length_error);
    ArchiveHeader fits;
    // The 12 bytes are the prefix (6), key (3), subtype (1) and text length (2), so this header
    // reaches the limit of 65535 exactly.
    fits.append(FieldKeys::PAT, std::string(65535 - 12, 'a'));
    EXPECT_EQ(fits.encoded().size(), 65535U);
}

TEST(ArchiveHeader, KeySetsAndKeys) {
    const auto keys = FieldKeySet::parse(ZrkArchive::itemFieldKeys);
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->keys().size(), 15U);
    EXPECT_TRUE(keys->contains(FieldKeys::SH2));
    EXPECT_FALSE(keys->contains(*FieldKey::make("UID")));
    for (const char* bad : {"", "TYP,", "TYP,,PAT", "TY", "TYPE", "typ"}) {
        EXPECT_FALSE(FieldKeySet::parse(bad)) << bad;
    }
    ArchiveHeader header;
    header.append(FieldKeys::TYP, std::uint64_t{'F'});
    header.append(FieldKeys::PAT, std::string("a"));
    header.append(FieldKeys::SH2, FieldHash{HashFunction::sha1, Bytes(20, 9)});
    // The lookups by name return nothing when the field is absent, holds another kind of value or
    // has a name that is no valid key, so callers need only one check.
    EXPECT_EQ(ZrkArchive::uint(header, "TYP"), std::uint64_t{'F'});
    EXPECT_FALSE(ZrkArchive::uint(header, "PAT"));
    EXPECT_FALSE(ZrkArchive::uint(header, "MOD"));
    EXPECT_EQ(ZrkArchive::string(header, "PAT"), "a");
    EXPECT_FALSE(ZrkArchive::string(header, "TYP"));
    EXPECT_FALSE(ZrkArchive::string(header, "bad key"));
    EXPECT_EQ(ZrkArchive::digest(header), Bytes(20, 9)); // any function
    // After this append the text counts as the value of SH2, not the earlier hash, and text is no
    // digest.
    header.append(FieldKeys::SH2, std::string("text"));
    EXPECT_FALSE(ZrkArchive::digest(header));
}

} // namespace
} // namespace orvane
