/*
 * Helpers that put files on disk, build archives and raw block streams with chosen contents, and
 * record what a decoder delivers. manifestOf() lists a tree and writeItemArchive() later encodes
 * that list followed by the tree itself, so a test can change either in between. Archives are
 * written through writeArchiveFile(), which joins an encoder to a block writer, runs the caller's
 * function and closes the encoder. On the reading side, RecordingSink keeps the decoded entries
 * and archiveErrorOf() turns a thrown error into text to compare.
 */
#pragma once

#include "OrvaneStorage/Archive/ArchiveEncoder.hpp"
#include "OrvaneStorage/Archive/BlockStreamWriter.hpp"
#include "OrvaneStorage/Archive/DirectoryWriter.hpp"
#include "OrvaneStorage/Archive/ZrkArchive.hpp"
#include "Platform/FileDescriptor.hpp"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvane::testing {

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytesOf(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

// A file that cannot be opened gives an empty result, the same as an empty file.
inline Bytes readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline void writeText(const std::string& path, std::string_view text) {
    writeBytes(path, bytesOf(text));
}

// Writes exactly 8 bytes, highest first: 4096 (0x1000) becomes six zero bytes, then 0x10 and 0x00.
inline void appendBigEndian(Bytes& out, std::uint64_t value) {
    for (int shift = 56; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(value >> shift));
    }
}

// A block stream written by hand: the prefix with `blockSize`, then `chunks` as given.
struct CraftedChunk {
    // Both sizes are written as given and not checked against `bytes`, so a test can describe a
    // chunk falsely on purpose.
    std::uint64_t rawSize;
    std::uint64_t storedSize;
    Bytes bytes;
};
// The layout is 4 bytes of magic, 8 of block size, then for each chunk two 8-byte sizes and its
// bytes. One chunk of 5 bytes gives 4 + 8 + 16 + 5 = 33 bytes.
inline Bytes craftedStream(std::uint64_t blockSize, const std::vector<CraftedChunk>& chunks) {
    Bytes out = bytesOf("pbzx");
    appendBigEndian(out, blockSize);
    for (const auto& chunk : chunks) {
        appendBigEndian(out, chunk.rawSize);
        appendBigEndian(out, chunk.storedSize);
        out.insert(out.end(), chunk.bytes.begin(), chunk.bytes.end());
    }
    return out;
}
// One raw chunk holding `payload`.
inline Bytes rawStream(const Bytes& payload) {
    // The bytes are stored as they are, so both sizes equal the payload's length. The payload is
    // not split, however long it is.
    return craftedStream(archiveBlockSize, {{payload.size(), payload.size(), payload}});
}

// The table-of-contents header for `json`, laid out as every archive's first entry.
inline ArchiveHeader tableOfContentsHeader(std::uint64_t size) {
    ArchiveHeader header;
    header.append(FieldKeys::TYP, static_cast<std::uint64_t>(EntryType::regularFile));
    header.append(FieldKeys::PAT, std::string(ZrkArchive::manifestPath));
    header.append(FieldKeys::MOD, std::uint64_t{0644});
    // Holds just the length; the caller must write a blob of exactly `size` bytes next, as
    // writeTableOfContents() does.
    header.append(FieldKeys::DAT, FieldBlob{size});
    return header;
}

// Encodes entries with an ArchiveEncoder into a file, through `write`.
inline void writeArchiveFile(const std::string& path,
                             const std::function<void(ArchiveEncoder&)>& write,
                             unsigned threads = 2) {
    platform::FileDescriptor fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!fd) {
        // A failed ASSERT would merely leave this helper and let the test go on without its
        // archive; the exception ends the test.
        throw std::runtime_error("cannot create " + path);
    }
    // The encoder writes into `output`, which writes to `fd`, so they are declared in this order
    // and destroyed in reverse. close() is reached only if `write` returns without throwing.
    BlockStreamWriter output(fd.get(), archiveBlockSize, threads);
    ArchiveEncoder encoder(output);
    write(encoder);
    encoder.close();
}

inline void writeTableOfContents(ArchiveEncoder& encoder, const std::string& json) {
    encoder.writeHeader(tableOfContentsHeader(json.size()));
    encoder.writeBlob(FieldKeys::DAT, bytesOf(json));
}

// The manifest of `item` (a path under `parent`) as the creation walk makes it: depth first,
// names sorted by bytes.
inline ZrkArchive::Manifest manifestOf(const std::string& parent, const std::string& item) {
    using Kind = ZrkArchive::Manifest::Kind;
    ZrkArchive::Manifest manifest;
    manifest.app = "Kestrin 1.0";
    manifest.created = Date(1714566896);
    manifest.root = item;
    manifest.originalPath = parent + "/" + item;
    // A std::function rather than a plain lambda variable, because the walk calls itself by name
    // through the captured reference.
    std::function<void(const std::string&)> walk = [&](const std::string& rel) {
        const std::string full = parent + "/" + rel;
        struct stat status {};
        if (::lstat(full.c_str(), &status) != 0) {
            throw std::runtime_error("cannot examine " + full);
        }
        // Near 1.7 billion seconds a double has steps of about 0.24 microseconds, so the
        // nanoseconds do not survive exactly.
        const double m = static_cast<double>(status.st_mtim.tv_sec) +
                         static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
        if (S_ISREG(status.st_mode)) {
            // The totals cover regular files alone: a link's size goes into its entry but not into
            // `bytes`. A file with two names in the tree is counted twice.
            manifest.files += 1;
            manifest.bytes += status.st_size;
            manifest.entries.push_back({rel, Kind::file, status.st_size, m});
        } else if (S_ISLNK(status.st_mode)) {
            manifest.entries.push_back({rel, Kind::link, status.st_size, m});
        } else if (S_ISDIR(status.st_mode)) {
            manifest.folders += 1;
            // The folder is added before its children, so a parent precedes what it contains.
            manifest.entries.push_back({rel, Kind::folder, 0, m});
            std::vector<std::string> names;
            for (const auto& child : std::filesystem::directory_iterator(full)) {
                names.push_back(child.path().filename().string());
            }
            // A directory iterator promises no order. std::string compares its characters as
            // unsigned, so a name starting with byte 0x80 sorts after one starting with "z".
            std::sort(names.begin(), names.end());
            for (const auto& name : names) {
                walk(rel + "/" + name);
            }
        } else {
            manifest.entries.push_back({rel, Kind::other, 0, m});
        }
    };
    walk(item);
    struct stat status {};
    ::lstat((parent + "/" + item).c_str(), &status);
    manifest.isFolder = S_ISDIR(status.st_mode);
    return manifest;
}

// An archive of `item` under `parent` with `manifest` as its table of contents, written the
// way creation writes it.
inline void writeItemArchive(const std::string& archive, const ZrkArchive::Manifest& manifest,
                             const std::string& parent, const std::string& item,
                             unsigned threads = 2,
                             std::string_view keyText = ZrkArchive::itemFieldKeys) {
    // `keyText` must be a valid list of keys, since the result is dereferenced directly. The
    // lambda below may capture it by reference because it runs before writeArchiveFile() returns.
    const auto keys = FieldKeySet::parse(keyText);
    writeArchiveFile(
        archive,
        [&](ArchiveEncoder& encoder) {
            // The manifest is written as given, while the contents are read from disk at this
            // moment. The two may disagree, which tests of verification make use of.
            writeTableOfContents(encoder, ZrkArchive::encodedManifest(manifest));
            DirectoryWriter::writeDirectoryContents(encoder, parent, item, *keys, {});
        },
        threads);
}

// Everything a decode hands to its sink, in order.
class RecordingSink : public ArchiveStreamProtocol {
public:
    struct Entry {
        ArchiveHeader header;
        std::vector<std::pair<std::string, Bytes>> blobs;
    };
    void writeHeader(const ArchiveHeader& header) override { entries.push_back({header, {}}); }
    void writeBlob(FieldKey key, std::span<const std::uint8_t> bytes) override {
        // Successive pieces with the same key are joined into one blob: pieces of 3 and 2 bytes
        // give one blob of 5 and raise `pieces` by 2. A header must have come first, since back()
        // on an empty list is undefined.
        auto& blobs = entries.back().blobs;
        if (blobs.empty() || blobs.back().first != key.text()) {
            blobs.emplace_back(key.text(), Bytes());
        }
        blobs.back().second.insert(blobs.back().second.end(), bytes.begin(), bytes.end());
        ++pieces;
    }
    void cancel() override { ++cancels; }
    void close() override { ++closes; }

    // Returns the first entry with this path, or null. The pointer goes stale when another header
    // is written, as the vector may then move its entries.
    const Entry* find(const std::string& path) const {
        for (const auto& entry : entries) {
            if (ZrkArchive::string(entry.header, "PAT") == path) {
                return &entry;
            }
        }
        return nullptr;
    }

    std::vector<Entry> entries;
    int pieces = 0;
    int cancels = 0;
    int closes = 0;
};

// The description of what `action` throws as ArchiveError; a test failure when it throws
// nothing.
template <typename Action> std::string archiveErrorOf(Action&& action) {
    // Exceptions of other types pass through to the caller. If nothing is thrown, the failure is
    // recorded without stopping the test, and the empty text then fails the caller's comparison as
    // well.
    try {
        action();
    } catch (const ZrkArchive::ArchiveError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no ArchiveError was thrown";
    return "";
}

} // namespace orvane::testing
