#include "OrvaneStorage/Content/ContentProbe.hpp"

#include "OrvaneCore/Text/UTF8.hpp"
#include "OrvaneStorage/Content/ExtensionMix.hpp"
#include "OrvaneStorage/Content/UnicodeText.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/FullIO.hpp"
#include "Platform/Trim.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <string_view>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <unistd.h>

namespace orvane::ContentProbe {

namespace {

// What the first bytes of an ELF file say it is; its header alone tells an executable from a
// library, except a position-independent executable, which names its program interpreter.
const char* elfKind(std::string_view head);

struct Magic {
    std::string_view bytes;
    std::size_t offset;
    const char* name;
    // Tells the kind more closely from the head when the bytes match.
    const char* (*refined)(std::string_view head) = nullptr;
};

using namespace std::string_view_literals;

// Tried in order; the first match wins. This system's own executables, packages, compressed
// streams and file-system images stand beside their macOS counterparts.
const std::array<Magic, 28> magics{{
    {"SQLite f"sv, 0, "SQLite database"},
    {"\x1F\x8B"sv, 0, "gzip archive"},
    {"PK\x03\x04"sv, 0, "zip archive"},
    {"%PDF"sv, 0, "PDF document"},
    {"\x89PNG"sv, 0, "PNG image"},
    {"\xFF\xD8\xFF"sv, 0, "JPEG image"},
    {"GIF8"sv, 0, "GIF image"},
    {"\xCF\xFA\xED\xFE"sv, 0, "Mach-O binary"},
    {"\xCA\xFE\xBA\xBE"sv, 0, "universal binary"},
    {"\x7F"
     "ELF"sv,
     0, "ELF binary", elfKind},
    {"bplist"sv, 0, "binary property list"},
    {"ftyp"sv, 4, "MPEG-4 media"},
    {"\x1A\x45\xDF\xA3"sv, 0, "Matroska video"},
    {"GGUF"sv, 0, "GGUF model weights"},
    {"xar!"sv, 0, "xar archive (installer package)"},
    {"!<arch>\ndebian-binary"sv, 0, "Debian package"},
    {"\xED\xAB\xEE\xDB"sv, 0, "RPM package"},
    {"7z\xBC\xAF"sv, 0, "7-zip archive"},
    {"Rar!"sv, 0, "RAR archive"},
    {"\x28\xB5\x2F\xFD"sv, 0, "zstd archive"},
    {"\xFD"
     "7zXZ\x00"sv,
     0, "xz archive"},
    {"BZh"sv, 0, "bzip2 archive"},
    {"ustar"sv, 257, "tar archive"},
    {"QFI\xFB"sv, 0, "QCOW virtual disk"},
    {"hsqs"sv, 0, "squashfs image"},
    {"OggS"sv, 0, "Ogg media"},
    {"ID3"sv, 0, "MP3 audio"},
    {"RIFF"sv, 0, "RIFF media (WAV/AVI/WebP)"},
}};

// An ISO 9660 image names itself in its first volume descriptor, 32 KiB in, beyond the head.
constexpr std::size_t isoDescriptorOffset = 32769;
constexpr std::string_view isoSignature = "CD001";

std::uint64_t readWord(std::string_view head, std::size_t at, std::size_t size, bool bigEndian) {
    std::uint64_t value = 0;
    for (std::size_t index = 0; index < size; ++index) {
        const auto byte =
            static_cast<unsigned char>(head[at + (bigEndian ? index : size - 1 - index)]);
        value = (value << 8) | byte;
    }
    return value;
}

const char* elfKind(std::string_view head) {
    constexpr std::size_t typeOffset = 16;
    if (head.size() < typeOffset + 2) {
        return "ELF binary";
    }
    const bool wide = head[4] == 2;
    const bool bigEndian = head[5] == 2;
    switch (readWord(head, typeOffset, 2, bigEndian)) {
    case 1:
        return "ELF object file";
    case 2:
        return "ELF executable";
    case 4:
        return "ELF core dump";
    case 3:
        break;
    default:
        return "ELF binary";
    }
    // A shared object: an executable when one of the program headers within the head is the
    // interpreter's (PT_INTERP).
    const std::size_t tableAt = wide ? 32 : 28;
    const std::size_t sizeAt = wide ? 54 : 42;
    const std::size_t word = wide ? 8 : 4;
    if (head.size() >= sizeAt + 4) {
        const std::uint64_t table = readWord(head, tableAt, word, bigEndian);
        const std::uint64_t entrySize = readWord(head, sizeAt, 2, bigEndian);
        const std::uint64_t entries = readWord(head, sizeAt + 2, 2, bigEndian);
        for (std::uint64_t index = 0; entrySize >= 4 && index < entries; ++index) {
            const std::uint64_t at = table + index * entrySize;
            if (at + 4 > head.size()) {
                break;
            }
            if (readWord(head, static_cast<std::size_t>(at), 4, bigEndian) == 3) {
                return "ELF executable";
            }
        }
    }
    return "ELF shared library";
}

bool isISOImage(int fd) {
    char signature[isoSignature.size()];
    return platform::FullIO::readAt(fd, signature, sizeof signature, isoDescriptorOffset) ==
               static_cast<ssize_t>(sizeof signature) &&
           std::string_view(signature, sizeof signature) == isoSignature;
}

constexpr std::size_t kindProbeBytes = 512;
constexpr std::size_t sampleBytes = 600;
constexpr double textShare = 0.95;
// The platform's earliest and latest representable dates (years 1 and 4001).
constexpr double earliestDate = -62135769600.0;
constexpr double latestDate = 64092211200.0;
constexpr double secondsPerDay = 86400;

// A regular file opened for reading without following a final link or blocking; an invalid
// descriptor for anything else.
platform::FileDescriptor openRegular(const std::string& path) {
    platform::FileDescriptor fd(
        ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat status {};
    if (!fd || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return platform::FileDescriptor();
    }
    return fd;
}

// Up to `count` bytes from the start of an open file, fewer only where it ends; nothing when
// it yields no byte.
std::optional<std::string> head(int fd, std::size_t count) {
    std::string bytes(count, '\0');
    const ssize_t got = platform::FullIO::read(fd, bytes.data(), count);
    if (got < 1) {
        return std::nullopt;
    }
    bytes.resize(static_cast<std::size_t>(got));
    return bytes;
}

std::optional<std::string> head(const std::string& path, std::size_t count) {
    const platform::FileDescriptor fd = openRegular(path);
    if (!fd) {
        return std::nullopt;
    }
    return head(fd.get(), count);
}

bool isTextByte(unsigned char byte) {
    return byte == 0x09 || byte == 0x0A || byte == 0x0D || (byte >= 0x20 && byte <= 0x7E);
}

// Whether the share of printable characters in `head` is that of text. Each well-formed
// UTF-8 sequence is one printable character, so that German, Russian or Chinese text counts
// as text; any byte that is neither that nor a printable ASCII character (or tab or line
// break) counts once against it. A sequence cut off by the end of the head counts as text.
bool readsAsText(std::string_view head) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(head.data());
    const auto length = static_cast<std::int32_t>(head.size());
    std::size_t printable = 0;
    std::size_t characters = 0;
    std::int32_t index = 0;
    while (index < length) {
        const std::int32_t start = index;
        if (bytes[index] < 0x80) {
            printable += isTextByte(bytes[index]) ? 1 : 0;
            ++index;
        } else {
            UChar32 scalar = 0;
            U8_NEXT(bytes, index, length, scalar);
            const bool cutOff = scalar < 0 && index == length && U8_IS_LEAD(bytes[start]) &&
                                length - start < U8_COUNT_TRAIL_BYTES(bytes[start]) + 1;
            printable += scalar >= 0 || cutOff ? 1 : 0;
        }
        ++characters;
    }
    return static_cast<double>(printable) / static_cast<double>(characters) > textShare;
}

bool endsWithDMG(std::string_view path) {
    if (path.size() < 4) {
        return false;
    }
    std::string tail(path.substr(path.size() - 4));
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
    return tail == ".dmg";
}

bool isGap(UChar32 scalar) {
    return scalar == 0xFFFD || u_isUWhiteSpace(scalar) || u_charType(scalar) == U_CONTROL_CHAR;
}

std::int64_t wholeDaysUntil(Date now, double then) {
    const double days = std::trunc((now.secondsSince1970 - then) / secondsPerDay);
    return std::max<std::int64_t>(0, static_cast<std::int64_t>(days));
}

} // namespace

std::optional<std::string> fileKind(const std::string& path) {
    const platform::FileDescriptor fd = openRegular(path);
    if (!fd) {
        return std::nullopt;
    }
    const auto bytes = head(fd.get(), kindProbeBytes);
    if (!bytes) {
        return std::nullopt;
    }
    const std::string_view view(*bytes);
    for (const Magic& magic : magics) {
        if (view.size() >= magic.offset + magic.bytes.size() &&
            view.substr(magic.offset, magic.bytes.size()) == magic.bytes) {
            return magic.refined != nullptr ? magic.refined(view) : magic.name;
        }
    }
    // Only a full head can come from a file long enough to hold the descriptor.
    if (view.size() == kindProbeBytes && isISOImage(fd.get())) {
        return "ISO 9660 disk image";
    }
    if (view.starts_with("koly") || endsWithDMG(path)) {
        return "disk image";
    }
    return readsAsText(view) ? "text" : "binary data";
}

std::optional<std::string> textSample(const std::string& path, std::int64_t maxLength) {
    const auto kind = fileKind(path);
    if (!kind || *kind != "text") {
        return std::nullopt;
    }
    const auto bytes = head(path, sampleBytes);
    if (!bytes) {
        return std::nullopt;
    }
    const std::string decoded = repairedUTF8(*bytes);
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(0, maxLength));
    std::string sample;
    std::size_t scalars = 0;
    bool gap = false;
    std::int32_t at = 0;
    const auto length = static_cast<std::int32_t>(decoded.size());
    while (at < length) {
        UChar32 scalar = 0;
        const std::int32_t start = at;
        U8_NEXT(decoded.data(), at, length, scalar);
        if (isGap(scalar)) {
            if (!gap && !sample.empty()) {
                sample += ' ';
                ++scalars;
            }
            gap = true;
        } else {
            sample.append(decoded, static_cast<std::size_t>(start),
                          static_cast<std::size_t>(at - start));
            ++scalars;
            gap = false;
        }
        // Characters never outnumber scalars, so the clusters are counted only from there on.
        if (scalars >= limit && UnicodeText::characterCount(sample) >= limit) {
            break;
        }
    }
    const std::string_view shown = platform::trimmed(sample, " \t");
    if (shown.empty()) {
        return std::nullopt;
    }
    return std::string(shown);
}

std::optional<FolderSummary> folderSummary(const std::string& path, std::int64_t maxEntries,
                                           Date now) {
    namespace fs = std::filesystem;
    std::error_code error;
    fs::recursive_directory_iterator entries(path, fs::directory_options::skip_permission_denied,
                                             error);
    if (error) {
        return std::nullopt;
    }
    ExtensionMix mix;
    FolderSummary summary;
    double newest = earliestDate;
    double oldest = latestDate;
    std::int64_t seen = 0;
    for (; entries != fs::recursive_directory_iterator(); entries.increment(error)) {
        if (seen + 1 > maxEntries) {
            summary.truncated = true;
            break;
        }
        ++seen;
        struct stat status {};
        if (::lstat(entries->path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        mix.add(entries->path().native(), status.st_size);
        ++summary.files;
        const double modified =
            static_cast<double>(status.st_mtim.tv_sec) + status.st_mtim.tv_nsec / 1e9;
        newest = std::max(newest, modified);
        oldest = std::min(oldest, modified);
    }
    if (summary.files == 0) {
        return std::nullopt;
    }
    summary.mix = mix.shares();
    summary.newestDays = wholeDaysUntil(now, newest);
    summary.oldestDays = wholeDaysUntil(now, oldest);
    return summary;
}

} // namespace orvane::ContentProbe
