/*
 * Turns an entry's typed fields into header bytes and back. Encoding sets aside the six-byte
 * prefix, appends the fields in their stored order and fills in the total size last, once it is
 * known. Decoding takes two steps: sizeFromPrefix tells the caller how long the header is, and
 * parseFields then takes the bytes after the prefix. Both directions derive value widths from the
 * subtype letter, so a change to one needs the same change in the other. Blob contents are never
 * touched here; only their sizes are.
 */
#include "OrvaneStorage/Archive/ArchiveHeader.hpp"

#include <algorithm>
#include <stdexcept>

namespace orvane {

namespace {

constexpr std::array<char, 4> writtenMagic{'A', 'A', '0', '1'};
constexpr std::array<char, 4> olderMagic{'Y', 'A', 'A', '1'};

// Plain range comparisons do not depend on the locale and also work for a negative char.
bool isKeyLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Low byte first: 0x0102 in two bytes becomes 02 01. Higher bytes that do not fit are dropped
// silently, so the caller must pick a width that holds the value.
void putLittleEndian(std::vector<std::uint8_t>& out, std::uint64_t value, std::size_t bytes) {
    for (std::size_t index = 0; index < bytes; ++index) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * index)));
    }
}

std::uint64_t getLittleEndian(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t value = 0;
    for (std::size_t index = 0; index < count; ++index) {
        // Widened before the shift, because a byte promoted to int cannot be shifted by 32 or
        // more. For the same reason `count` must not exceed 8.
        value |= static_cast<std::uint64_t>(bytes[index]) << (8 * index);
    }
    return value;
}

// The fewest bytes among 1, 2, 4 and 8 that hold `value`.
std::size_t widthFor(std::uint64_t value) {
    if (value <= 0xFF) {
        return 1;
    }
    if (value <= 0xFFFF) {
        return 2;
    }
    // There is no three-byte subtype, so 70,000 takes four bytes.
    return value <= 0xFFFFFFFF ? 4 : 8;
}

// The enumeration starts at 1, hence the subtraction: sha256 is 3 and gives 'H'. parseFields
// inverts this, so the order of the enumerators is part of the format.
char hashSubtype(HashFunction function) {
    return static_cast<char>('F' + static_cast<int>(function) - 1);
}

void encodeField(std::vector<std::uint8_t>& out, const ArchiveField& field) {
    out.insert(out.end(), field.key.letters.begin(), field.key.letters.end());
    std::visit(
        [&out](const auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, FieldFlag>) {
                out.push_back('*');
            } else if constexpr (std::is_same_v<T, std::uint64_t>) {
                const std::size_t width = widthFor(value);
                // The width is its own subtype letter: 300 needs two bytes and is written as '2',
                // 2C, 01.
                out.push_back(static_cast<std::uint8_t>('0' + width));
                putLittleEndian(out, value, width);
            } else if constexpr (std::is_same_v<T, std::string>) {
                // The length has only two bytes. A longer text would be stored with a truncated
                // length, and a reader would take its tail for further fields.
                if (value.size() > 0xFFFF) {
                    throw std::length_error("an archive header text is longer than 65,535 bytes");
                }
                out.push_back('P');
                putLittleEndian(out, value.size(), 2);
                out.insert(out.end(), value.begin(), value.end());
            } else if constexpr (std::is_same_v<T, FieldHash>) {
                // The digest length is not stored; a reader infers it from the subtype, so a
                // digest of another length would shift every field after it.
                if (value.digest.size() != digestLength(value.function)) {
                    throw std::length_error("an archive digest has the wrong length");
                }
                out.push_back(static_cast<std::uint8_t>(hashSubtype(value.function)));
                out.insert(out.end(), value.digest.begin(), value.digest.end());
            } else if constexpr (std::is_same_v<T, FieldTime>) {
                out.push_back('T');
                // Times before 1970 keep their two's complement bits, so -1 becomes eight FF
                // bytes, and parseFields casts them back. 'T' is written even for zero
                // nanoseconds, so a header read with 'S' does not encode to the same bytes again.
                putLittleEndian(out, static_cast<std::uint64_t>(value.seconds), 8);
                putLittleEndian(out, value.nanoseconds, 4);
            } else {
                // What remains is the blob, whose smallest size field is two bytes wide.
                const std::size_t width = value.size <= 0xFFFF       ? 2
                                          : value.size <= 0xFFFFFFFF ? 4
                                                                     : 8;
                out.push_back(width == 2 ? 'A' : width == 4 ? 'B' : 'C');
                putLittleEndian(out, value.size, width);
            }
        },
        field.value);
}

} // namespace

std::optional<FieldKey> FieldKey::make(std::string_view text) {
    if (text.size() != 3 || !std::all_of(text.begin(), text.end(), isKeyLetter)) {
        return std::nullopt;
    }
    return FieldKey{{text[0], text[1], text[2]}};
}

// Each round takes the text up to the next comma, or all of it when there is none. An empty piece
// fails in make, so empty text, "TYP,,DAT" and a trailing comma all give none. A repeated key is
// dropped: "TYP,PAT,TYP" yields TYP and PAT.
std::optional<FieldKeySet> FieldKeySet::parse(std::string_view text) {
    FieldKeySet set;
    while (true) {
        const auto comma = text.find(',');
        const auto key = FieldKey::make(text.substr(0, comma));
        if (!key) {
            return std::nullopt;
        }
        if (!set.contains(*key)) {
            set.keys_.push_back(*key);
        }
        if (comma == std::string_view::npos) {
            return set;
        }
        text.remove_prefix(comma + 1);
    }
}

bool FieldKeySet::contains(FieldKey key) const {
    return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

std::size_t digestLength(HashFunction function) {
    switch (function) {
    case HashFunction::crc32:
        return 4;
    case HashFunction::sha1:
        return 20;
    case HashFunction::sha256:
        return 32;
    case HashFunction::sha384:
        return 48;
    case HashFunction::sha512:
        return 64;
    }
    // Reached only by a value outside the enumeration.
    return 0;
}

void ArchiveHeader::append(FieldKey key, FieldValue value) {
    for (auto& field : fields_) {
        if (field.key == key) {
            // The field keeps its position, which matters for a blob: field order decides where
            // its bytes are expected after the header.
            field.value = std::move(value);
            return;
        }
    }
    fields_.push_back(ArchiveField{key, std::move(value)});
}

// The pointer leads into the header's own storage, so a later append may leave it dangling.
const FieldValue* ArchiveHeader::field(FieldKey key) const {
    for (const auto& field : fields_) {
        if (field.key == key) {
            return &field.value;
        }
    }
    return nullptr;
}

std::vector<std::pair<FieldKey, std::uint64_t>> ArchiveHeader::blobs() const {
    std::vector<std::pair<FieldKey, std::uint64_t>> result;
    for (const auto& field : fields_) {
        if (const auto* blob = std::get_if<FieldBlob>(&field.value)) {
            result.emplace_back(field.key, blob->size);
        }
    }
    return result;
}

std::vector<std::uint8_t> ArchiveHeader::encoded() const {
    std::vector<std::uint8_t> out(writtenMagic.begin(), writtenMagic.end());
    // Adds two zero bytes after the magic to hold the place of the size.
    out.resize(prefixSize);
    for (const auto& field : fields_) {
        encodeField(out, field);
    }
    // Checked before the size is stored, since two bytes could not represent a larger one.
    if (out.size() > maximumSize) {
        throw std::length_error("an archive header is larger than 65,535 bytes");
    }
    out[4] = static_cast<std::uint8_t>(out.size());
    out[5] = static_cast<std::uint8_t>(out.size() >> 8);
    return out;
}

std::optional<std::size_t> ArchiveHeader::sizeFromPrefix(std::span<const std::uint8_t> prefix) {
    // Must come first: the comparisons below read four bytes and the size two more, unchecked.
    if (prefix.size() < prefixSize) {
        return std::nullopt;
    }
    const bool known = std::equal(writtenMagic.begin(), writtenMagic.end(), prefix.begin()) ||
                       std::equal(olderMagic.begin(), olderMagic.end(), prefix.begin());
    const auto size = static_cast<std::size_t>(getLittleEndian(prefix.data() + 4, 2));
    // A stated size below six would make a caller that subtracts the prefix wrap around.
    if (!known || size < prefixSize) {
        return std::nullopt;
    }
    return size;
}

std::optional<ArchiveHeader> ArchiveHeader::parseFields(std::span<const std::uint8_t> bytes) {
    ArchiveHeader header;
    std::size_t at = 0;
    const auto remaining = [&] { return bytes.size() - at; };
    while (at < bytes.size()) {
        // Three key letters and the subtype are the least a field can take.
        if (remaining() < 4) {
            return std::nullopt;
        }
        const auto key =
            FieldKey::make(std::string_view(reinterpret_cast<const char*>(bytes.data() + at), 3));
        const char subtype = static_cast<char>(bytes[at + 3]);
        at += 4;
        // Repeats are refused here because the field is pushed directly below, without append's
        // replacement of an equal key.
        if (!key || header.field(*key) != nullptr) {
            return std::nullopt;
        }
        FieldValue value;
        // Bytes the value occupies, added to `at` after the switch; a flag leaves it at zero.
        std::size_t width = 0;
        switch (subtype) {
        case '*':
            value = FieldFlag{};
            break;
        case '1':
        case '2':
        case '4':
        case '8':
            width = static_cast<std::size_t>(subtype - '0');
            if (remaining() < width) {
                return std::nullopt;
            }
            value = getLittleEndian(bytes.data() + at, width);
            break;
        case 'P': {
            if (remaining() < 2) {
                return std::nullopt;
            }
            const auto length = static_cast<std::size_t>(getLittleEndian(bytes.data() + at, 2));
            // `length` is at most 65,535, so the sum cannot overflow.
            if (remaining() < 2 + length) {
                return std::nullopt;
            }
            value = std::string(reinterpret_cast<const char*>(bytes.data() + at + 2), length);
            width = 2 + length;
            break;
        }
        case 'F':
        case 'G':
        case 'H':
        case 'I':
        case 'J': {
            // The reverse of hashSubtype: 'H' gives 3, which is sha256.
            const auto function = static_cast<HashFunction>(subtype - 'F' + 1);
            width = digestLength(function);
            if (remaining() < width) {
                return std::nullopt;
            }
            value = FieldHash{function,
                              {bytes.begin() + static_cast<std::ptrdiff_t>(at),
                               bytes.begin() + static_cast<std::ptrdiff_t>(at + width)}};
            break;
        }
        case 'S':
        case 'T':
            width = subtype == 'S' ? 8 : 12;
            if (remaining() < width) {
                return std::nullopt;
            }
            value = FieldTime{static_cast<std::int64_t>(getLittleEndian(bytes.data() + at, 8)),
                              subtype == 'S' ? 0U
                                             : static_cast<std::uint32_t>(
                                                   getLittleEndian(bytes.data() + at + 8, 4))};
            break;
        case 'A':
        case 'B':
        case 'C':
            width = subtype == 'A' ? 2 : subtype == 'B' ? 4 : 8;
            if (remaining() < width) {
                return std::nullopt;
            }
            // `width` covers only the size field. The blob's bytes lie beyond the header, so its
            // size is not checked against `bytes`.
            value = FieldBlob{getLittleEndian(bytes.data() + at, width)};
            break;
        default:
            // The length of an unknown value cannot be told, so it cannot be skipped to reach the
            // next field.
            return std::nullopt;
        }
        at += width;
        header.fields_.push_back(ArchiveField{*key, std::move(value)});
    }
    return header;
}

} // namespace orvane
