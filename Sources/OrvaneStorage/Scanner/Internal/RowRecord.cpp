#include "OrvaneStorage/Scanner/Internal/RowRecord.hpp"

#include <bit>
#include <cmath>
#include <cstdint>

namespace orvane::RowRecord {
namespace {

// What the first byte after the name says.
constexpr std::uint8_t hasPrivateSize = 0x1;
constexpr std::uint8_t privateIsAllocated = 0x2;
constexpr std::uint8_t modifiedInWholeSeconds = 0x4;
constexpr std::uint8_t scannedAtUsualTime = 0x8;

void appendUnsigned(std::uint64_t value, std::string& out) {
    while (value >= 0x80) {
        out.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<char>(value));
}

// Small magnitudes of either sign take few bytes.
void appendSigned(std::int64_t value, std::string& out) {
    const auto bits = static_cast<std::uint64_t>(value);
    appendUnsigned((bits << 1) ^ (value < 0 ? ~std::uint64_t{0} : 0), out);
}

void appendRaw(double value, std::string& out) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int shift = 0; shift < 64; shift += 8) {
        out.push_back(static_cast<char>((bits >> shift) & 0xFF));
    }
}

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
    return static_cast<std::int64_t>((bits >> 1) ^ (~(bits & 1) + 1));
}

double readRaw(const char*& at) {
    std::uint64_t bits = 0;
    for (int shift = 0; shift < 64; shift += 8) {
        bits |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(*at++)) << shift;
    }
    return std::bit_cast<double>(bits);
}

// Whether `seconds` is a whole number that an integer gives back bit for bit: the index stores
// modification times so.
bool isWhole(double seconds) {
    constexpr double limit = 9.2e18; // inside the signed 64-bit range
    return std::isfinite(seconds) && std::trunc(seconds) == seconds && std::fabs(seconds) < limit &&
           !(seconds == 0 && std::signbit(seconds));
}

bool sameTime(Date a, Date b) {
    return std::bit_cast<std::uint64_t>(a.secondsSince1970) ==
           std::bit_cast<std::uint64_t>(b.secondsSince1970);
}

} // namespace

void append(const IndexedItem& row, Date usualScan, std::string& out) {
    appendUnsigned(row.name.size(), out);
    out.append(row.name);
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
    out.push_back(static_cast<char>(form));
    appendSigned(row.id, out);
    appendSigned(toNumber(row.kind), out);
    appendSigned(row.logicalSize, out);
    appendSigned(row.allocatedSize, out);
    if ((form & hasPrivateSize) != 0 && (form & privateIsAllocated) == 0) {
        appendSigned(*row.privateSize, out);
    }
    appendSigned(row.fileCount, out);
    appendSigned(row.dev, out);
    appendUnsigned(row.inode, out);
    appendSigned(row.linkCount, out);
    appendSigned(row.flags.rawValue, out);
    if ((form & modifiedInWholeSeconds) != 0) {
        appendSigned(static_cast<std::int64_t>(row.modified.secondsSince1970), out);
    } else {
        appendRaw(row.modified.secondsSince1970, out);
    }
    if ((form & scannedAtUsualTime) == 0) {
        appendRaw(row.scannedAt.secondsSince1970, out);
    }
}

std::string_view name(const char* record) {
    const std::uint64_t length = readUnsigned(record);
    return {record, static_cast<std::size_t>(length)};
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
        into.privateSize.reset();
    } else if ((form & privateIsAllocated) != 0) {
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
