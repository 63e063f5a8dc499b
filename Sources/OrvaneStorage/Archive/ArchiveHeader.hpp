#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The entry headers of the archive stream. An entry is a header followed by the bytes of its
// blob fields, in the order the header declares them. A header is the magic "AA01" (readers
// also take the older "YAA1"), its total size in bytes as a 16-bit little-endian number (magic
// and size included), then its fields. A field is a three-letter key and one subtype letter,
// then the value, every number little-endian:
//   '*'                 flag, no value
//   '1' '2' '4' '8'     unsigned integer of that many bytes
//   'P'                 string: 16-bit length, then the bytes
//   'F' 'G' 'H' 'I' 'J' hash: CRC-32, SHA-1, SHA-256, SHA-384, SHA-512 digest bytes
//   'S' 'T'             time: 64-bit signed seconds, with 'T' also 32-bit nanoseconds
//   'A' 'B' 'C'         blob: its size as 16, 32 or 64 bits; the bytes follow the header
namespace orvane {

// A header field's name: three upper-case letters or digits.
struct FieldKey {
    std::array<char, 3> letters{};

    // None unless `text` is three upper-case letters or digits.
    static std::optional<FieldKey> make(std::string_view text);
    std::string text() const { return std::string(letters.data(), letters.size()); }

    friend auto operator<=>(const FieldKey&, const FieldKey&) = default;
};

// The keys the system writes or reads.
namespace FieldKeys {
inline constexpr FieldKey TYP{{'T', 'Y', 'P'}};
inline constexpr FieldKey PAT{{'P', 'A', 'T'}};
inline constexpr FieldKey LNK{{'L', 'N', 'K'}};
inline constexpr FieldKey DEV{{'D', 'E', 'V'}};
inline constexpr FieldKey DAT{{'D', 'A', 'T'}};
inline constexpr FieldKey MOD{{'M', 'O', 'D'}};
inline constexpr FieldKey FLG{{'F', 'L', 'G'}};
inline constexpr FieldKey MTM{{'M', 'T', 'M'}};
inline constexpr FieldKey BTM{{'B', 'T', 'M'}};
inline constexpr FieldKey CTM{{'C', 'T', 'M'}};
inline constexpr FieldKey HLC{{'H', 'L', 'C'}};
inline constexpr FieldKey CLC{{'C', 'L', 'C'}};
inline constexpr FieldKey XAT{{'X', 'A', 'T'}};
inline constexpr FieldKey ACL{{'A', 'C', 'L'}};
inline constexpr FieldKey SH2{{'S', 'H', '2'}};
// A file with holes: its size, and the map of its data extents (a blob before "DAT", which
// then holds only those extents' bytes).
inline constexpr FieldKey SIZ{{'S', 'I', 'Z'}};
inline constexpr FieldKey SPM{{'S', 'P', 'M'}};
} // namespace FieldKeys

// A set of keys, in the order given, from comma-separated text such as "TYP,PAT,DAT".
class FieldKeySet {
public:
    // None for text that is not keys separated by single commas.
    static std::optional<FieldKeySet> parse(std::string_view text);
    bool contains(FieldKey key) const;
    const std::vector<FieldKey>& keys() const { return keys_; }

private:
    std::vector<FieldKey> keys_;
};

// The "TYP" values: the letter of each kind of object.
enum class EntryType : std::uint64_t {
    regularFile = 'F',
    directory = 'D',
    link = 'L',
    fifo = 'P',
    characterDevice = 'C',
    blockDevice = 'B',
    socket = 'S',
    whiteout = 'W',
    door = 'R',
    port = 'T',
    metadata = 'M',
};

enum class HashFunction : std::uint8_t { crc32 = 1, sha1, sha256, sha384, sha512 };

// The digest length of a hash function.
std::size_t digestLength(HashFunction function);

struct FieldFlag {
    friend bool operator==(const FieldFlag&, const FieldFlag&) = default;
};

struct FieldHash {
    HashFunction function = HashFunction::sha256;
    std::vector<std::uint8_t> digest;
    friend bool operator==(const FieldHash&, const FieldHash&) = default;
};

struct FieldTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;
    friend bool operator==(const FieldTime&, const FieldTime&) = default;
};

// A blob's size; its bytes follow the header.
struct FieldBlob {
    std::uint64_t size = 0;
    friend bool operator==(const FieldBlob&, const FieldBlob&) = default;
};

using FieldValue =
    std::variant<FieldFlag, std::uint64_t, std::string, FieldHash, FieldTime, FieldBlob>;

struct ArchiveField {
    FieldKey key;
    FieldValue value;
    friend bool operator==(const ArchiveField&, const ArchiveField&) = default;
};

// One entry's header: typed fields in order, each key at most once.
class ArchiveHeader {
public:
    // Largest encoded header, magic and size included: the size field has 16 bits.
    static constexpr std::size_t maximumSize = 0xFFFF;
    // Magic and size.
    static constexpr std::size_t prefixSize = 6;

    // Adds a field at the end, or replaces the value of the field with that key in place.
    void append(FieldKey key, FieldValue value);
    // The field under `key`, or none.
    const FieldValue* field(FieldKey key) const;
    const std::vector<ArchiveField>& fields() const { return fields_; }

    // The blob fields in header order: the order in which their bytes follow the header.
    std::vector<std::pair<FieldKey, std::uint64_t>> blobs() const;

    // The encoded header. Throws std::length_error when it would exceed `maximumSize` (a very
    // long path or link target) or a string field exceeds 65,535 bytes.
    std::vector<std::uint8_t> encoded() const;

    // The total size stated by the six bytes that begin a header; none unless they hold a
    // known magic and a size of at least `prefixSize`.
    static std::optional<std::size_t> sizeFromPrefix(std::span<const std::uint8_t> prefix);
    // The fields of a header from the bytes after its prefix; none when they are damaged:
    // an unknown subtype, a key that is not three letters or digits, a value that runs past
    // the end, a repeated key, or a hash of the wrong length.
    static std::optional<ArchiveHeader> parseFields(std::span<const std::uint8_t> bytes);

    friend bool operator==(const ArchiveHeader&, const ArchiveHeader&) = default;

private:
    std::vector<ArchiveField> fields_;
};

} // namespace orvane
