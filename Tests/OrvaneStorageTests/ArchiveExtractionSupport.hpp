#pragma once

#include "ArchiveTestSupport.hpp"
#include "OrvaneStorage/Archive/ArchiveCreation.hpp"
#include "OrvaneStorage/Archive/ArchiveExtraction.hpp"
#include "OrvaneStorage/Archive/ArchivePlacing.hpp"
#include "Support/TemporaryFolder.hpp"

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane::testing {

// A home folder with a Documents folder in which archives are made and extracted.
struct ArchiveHome {
    TemporaryFolder folder;
    std::string home = folder / "home";
    std::string documents = home + "/Documents";
    ArchiveHome() { folder.makeFolder("home/Documents"); }

    std::string operator/(const std::string& rel) const { return documents + "/" + rel; }

    // Archives Documents/rel (and removes it); the archive's path.
    std::string archive(const std::string& rel) const {
        return ZrkArchive::create(*this / rel, home, nullptr, {}, "1.0").archive;
    }

    // The hidden working folders beside the archives.
    std::vector<std::string> workingFolders() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(documents)) {
            if (entry.path().filename().string().starts_with(".kestrin-extract-")) {
                found.push_back(entry.path().string());
            }
        }
        return found;
    }
};

// One entry of an archive written by hand.
struct CraftedEntry {
    CraftedEntry(std::string path, EntryType type = EntryType::regularFile, std::string data = {},
                 std::string link = {}, std::optional<std::string> digestOf = std::nullopt,
                 bool withDigest = true, std::uint64_t mode = 0644)
        : path(std::move(path)), type(type), data(std::move(data)), link(std::move(link)),
          digestOf(std::move(digestOf)), withDigest(withDigest), mode(mode) {}

    std::string path;
    EntryType type = EntryType::regularFile;
    std::string data;
    std::string link;
    // The digest stored in "SH2": the data's own unless given; none leaves the field out.
    std::optional<std::string> digestOf = std::nullopt;
    bool withDigest = true;
    std::uint64_t mode = 0644;
    // Extended attributes (name, value) and file flags as the archive stores them.
    std::vector<std::pair<std::string, std::string>> attributes = {};
    std::uint64_t flags = 0;
};

// Records of a 32-bit little-endian size, the name and a zero byte, then the value.
inline Bytes encodedAttributes(const std::vector<std::pair<std::string, std::string>>& list) {
    Bytes out;
    for (const auto& [name, value] : list) {
        const auto size = static_cast<std::uint32_t>(4 + name.size() + 1 + value.size());
        for (int shift = 0; shift < 32; shift += 8) {
            out.push_back(static_cast<std::uint8_t>(size >> shift));
        }
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0);
        out.insert(out.end(), value.begin(), value.end());
    }
    return out;
}

inline std::vector<std::uint8_t> sha256Of(const std::string& bytes) {
    TemporaryFolder scratch;
    const std::string file = scratch / "data";
    writeText(file, bytes);
    const auto digest = ZrkArchive::sha256(file);
    return std::vector<std::uint8_t>(digest->begin(), digest->end());
}

// A manifest with root `root` listing `entries` (paths and kinds) with the sizes the crafted
// entries give.
inline ZrkArchive::Manifest craftedManifest(const std::string& root,
                                            const std::vector<CraftedEntry>& entries) {
    using Kind = ZrkArchive::Manifest::Kind;
    ZrkArchive::Manifest manifest;
    manifest.app = "Kestrin 1.0";
    manifest.created = Date(1714566896);
    manifest.root = root;
    manifest.originalPath = "/home/someone/" + root;
    manifest.isFolder = true;
    for (const auto& entry : entries) {
        ZrkArchive::Manifest::Entry listed{entry.path, Kind::other, 0, 1700000000.25};
        switch (entry.type) {
        case EntryType::regularFile:
            listed.t = Kind::file;
            listed.s = static_cast<std::int64_t>(entry.data.size());
            manifest.files += 1;
            manifest.bytes += listed.s;
            break;
        case EntryType::directory:
            listed.t = Kind::folder;
            manifest.folders += 1;
            break;
        case EntryType::link:
            listed.t = Kind::link;
            listed.s = static_cast<std::int64_t>(entry.link.size());
            break;
        default:
            break;
        }
        manifest.entries.push_back(listed);
    }
    return manifest;
}

inline void writeCraftedArchive(const std::string& archive, const ZrkArchive::Manifest& manifest,
                                const std::vector<CraftedEntry>& entries) {
    writeArchiveFile(archive, [&](ArchiveEncoder& encoder) {
        writeTableOfContents(encoder, ZrkArchive::encodedManifest(manifest));
        for (const auto& entry : entries) {
            ArchiveHeader header;
            header.append(FieldKeys::TYP, static_cast<std::uint64_t>(entry.type));
            header.append(FieldKeys::PAT, entry.path);
            if (entry.type == EntryType::link) {
                header.append(FieldKeys::LNK, entry.link);
            }
            if (entry.type == EntryType::regularFile) {
                header.append(FieldKeys::DAT, FieldBlob{entry.data.size()});
            }
            header.append(FieldKeys::MOD, entry.mode);
            if (entry.flags != 0) {
                header.append(FieldKeys::FLG, entry.flags);
            }
            const Bytes attributes = encodedAttributes(entry.attributes);
            if (!attributes.empty()) {
                header.append(FieldKeys::XAT, FieldBlob{attributes.size()});
            }
            if (entry.type == EntryType::regularFile && entry.withDigest) {
                header.append(
                    FieldKeys::SH2,
                    FieldHash{HashFunction::sha256, sha256Of(entry.digestOf.value_or(entry.data))});
            }
            encoder.writeHeader(header);
            if (entry.type == EntryType::regularFile) {
                encoder.writeBlob(FieldKeys::DAT, bytesOf(entry.data));
            }
            if (!attributes.empty()) {
                encoder.writeBlob(FieldKeys::XAT, attributes);
            }
        }
    });
}

inline void writeCraftedArchive(const std::string& archive, const std::string& root,
                                const std::vector<CraftedEntry>& entries) {
    writeCraftedArchive(archive, craftedManifest(root, entries), entries);
}

inline bool isThere(const std::string& path) {
    return std::filesystem::exists(std::filesystem::symlink_status(path));
}

inline double modifiedSeconds(const std::string& path) {
    struct stat status {};
    ::lstat(path.c_str(), &status);
    return static_cast<double>(status.st_mtim.tv_sec) +
           static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
}

} // namespace orvane::testing
