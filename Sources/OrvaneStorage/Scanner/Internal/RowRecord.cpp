/*
 * Packs the fields of an indexed row into a short run of bytes and unpacks them again. Nothing in
 * a record marks where a field starts, so `read` must take the fields in the very order `append`
 * writes them, and a change to one needs the same change in the other. The form byte after the
 * name says which values are left out or stored another way. Both sides must be given the same
 * usual scan time, since a row that has it carries only a bit.
 */
#include "OrvaneStorage/Scanner/Internal/RowRecord.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace orvane::RowRecord {
namespace {

// What the first byte after the name says.
constexpr std::uint8_t hasPrivateSize = 0x1;
// Set only together with `hasPrivateSize`.
constexpr std::uint8_t privateIsAllocated = 0x2;
constexpr std::uint8_t modifiedInWholeSeconds = 0x4;
constexpr std::uint8_t scannedAtUsualTime = 0x8;

// The most bytes a record takes beside its name: eleven variable-length integers of at most
// ten bytes, the name's length, the form and two raw times.
constexpr std::size_t mostBesideName = 11 * 10 + 10 + 1 + 2 * 8;

// Seven bits go in each byte, lowest first, with the high bit set on all but the last: 300 becomes
// 0xAC 0x02. The caller must have made room.
char* putUnsigned(std::uint64_t value, char* at) {
    while (value >= 0x80) {
        *at++ = static_cast<char>((value & 0x7F) | 0x80);
        value >>= 7;
    }
    *at++ = static_cast<char>(value);
    return at;
}

// Small magnitudes of either sign take few bytes.
char* putSigned(std::int64_t value, char* at) {
    const auto bits = static_cast<std::uint64_t>(value);
    // The sign ends up in the lowest bit, so 0, -1, 1, -2 become 0, 1, 2, 3.
    return putUnsigned((bits << 1) ^ (value < 0 ? ~std::uint64_t{0} : 0), at);
}

char* putRaw(double value, char* at) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int shift = 0; shift < 64; shift += 8) {
        *at++ = static_cast<char>((bits >> shift) & 0xFF);
    }
    return at;
}

// Moves `at` past the integer, so that calls in a row read successive fields.
std::uint64_t readUnsigned(const char*& at) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = static_cast<std::uint8_t>(*at++);
        value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
}

std::int64_t readSigned(const char*& at) {
    const std::uint64_t bits = readUnsigned(at);
    // The second operand is all ones for an odd number and zero for an even one: 3 gives 1 with
    // every bit flipped, -2.
    return static_cast<std::int64_t>((bits >> 1) ^ (~(bits & 1) + 1));
}

double readRaw(const char*& at) {
    std::uint64_t bits = 0;
    for (int shift = 0; shift < 64; shift += 8) {
        // Without the unsigned step, a negative `char` would extend its sign over the higher
        // bytes.
        bits |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(*at++)) << shift;
    }
    return std::bit_cast<double>(bits);
}

// Whether `seconds` is a whole number that an integer gives back bit for bit: the index stores
// modification times so.
bool isWhole(double seconds) {
    constexpr double limit = 9.2e18; // inside the signed 64-bit range
    // Negative zero is refused because an integer would bring it back as plain zero.
    return std::isfinite(seconds) && std::trunc(seconds) == seconds && std::fabs(seconds) < limit &&
           !(seconds == 0 && std::signbit(seconds));
}

// Bits are compared, as == would take 0.0 and -0.0 for the same time and lose the sign.
bool sameTime(Date a, Date b) {
    return std::bit_cast<std::uint64_t>(a.secondsSince1970) ==
           std::bit_cast<std::uint64_t>(b.secondsSince1970);
}

} // namespace

void append(const IndexedItem& row, Date usualScan, std::string& out) {
    std::uint8_t form = 0;
    if (row.privateSize) {
        form |= hasPrivateSize;
        if (*row.privateSize == row.allocatedSize) {
            form |= privateIsAllocated;
        }
    }
    if (isWhole(row.modified.secondsSince1970)) {
        form |= modifiedInWholeSeconds;
    }
    if (sameTime(row.scannedAt, usualScan)) {
        form |= scannedAtUsualTime;
    }
    const std::size_t start = out.size();
    // Grown once to the upper bound, so `at` stays valid through every write below; a new field
    // must raise `mostBesideName`.
    out.resize(start + row.name.size() + mostBesideName);
    char* at = putUnsigned(row.name.size(), out.data() + start);
    at = std::copy(row.name.begin(), row.name.end(), at);
    *at++ = static_cast<char>(form);
    at = putSigned(row.id, at);
    at = putSigned(toNumber(row.kind), at);
    at = putSigned(row.logicalSize, at);
    at = putSigned(row.allocatedSize, at);
    if ((form & hasPrivateSize) != 0 && (form & privateIsAllocated) == 0) {
        at = putSigned(*row.privateSize, at);
    }
    at = putSigned(row.fileCount, at);
    at = putSigned(row.dev, at);
    at = putUnsigned(row.inode, at);
    at = putSigned(row.linkCount, at);
    at = putSigned(row.flags.rawValue, at);
    if ((form & modifiedInWholeSeconds) != 0) {
        at = putSigned(static_cast<std::int64_t>(row.modified.secondsSince1970), at);
    } else {
        at = putRaw(row.modified.secondsSince1970, at);
    }
    if ((form & scannedAtUsualTime) == 0) {
        at = putRaw(row.scannedAt.secondsSince1970, at);
    }
    // Cuts off the room not used.
    out.resize(static_cast<std::size_t>(at - out.data()));
}

void read(const char* record, Date usualScan, IndexedItem& into) {
    const char* at = record;
    const auto length = static_cast<std::size_t>(readUnsigned(at));
    into.name.assign(at, length);
    at += length;
    const auto form = static_cast<std::uint8_t>(*at++);
    into.id = readSigned(at);
    // The kind was written from an ItemKind, so its number is one.
    into.kind = static_cast<ItemKind>(readSigned(at));
    into.logicalSize = readSigned(at);
    into.allocatedSize = readSigned(at);
    if ((form & hasPrivateSize) == 0) {
        // `into` may still hold the size of an earlier row.
        into.privateSize.reset();
    } else if ((form & privateIsAllocated) != 0) {
        // Needs the allocated size read just above.
        into.privateSize = into.allocatedSize;
    } else {
        into.privateSize = readSigned(at);
    }
    into.fileCount = readSigned(at);
    into.dev = readSigned(at);
    into.inode = readUnsigned(at);
    into.linkCount = readSigned(at);
    into.flags = ItemFlags(readSigned(at));
    into.modified = Date((form & modifiedInWholeSeconds) != 0 ? static_cast<double>(readSigned(at))
                                                              : readRaw(at));
    into.scannedAt = (form & scannedAtUsualTime) != 0 ? usualScan : Date(readRaw(at));
}

} // namespace orvane::RowRecord
