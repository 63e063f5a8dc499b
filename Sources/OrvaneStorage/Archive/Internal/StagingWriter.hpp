#pragma once

#include "OrvaneStorage/Archive/ArchiveStreamProtocol.hpp"
#include "OrvaneStorage/Archive/Internal/SparseFileWriter.hpp"
#include "Platform/FileDescriptor.hpp"

#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace orvane::ZrkArchive {

// Creates the entries it is given beneath the working folder of an extraction: regular files
// with their data, folders, symbolic links and FIFOs (sockets and devices are never made).
// Every object is created exclusively and reached without following a link or leaving the
// folder, so no entry can write through a link or over another, whatever the order of the
// entries. Modes keep only their permission bits; file flags are never applied; of the
// extended attributes only the "user." ones are restored. Whole blocks of zeros become holes,
// a file stored as a map of its data gets exactly the holes of its map,
// and the later names of a link group ("HLC") become links to its first file when their data
// is that file's. Closing syncs the working folder's file system once, not each file, so
// everything extracted is on disk before anything relies on it.
class StagingWriter : public ArchiveStreamProtocol {
public:
    // `stagingFD` is the open working folder; it must outlive the writer.
    explicit StagingWriter(int stagingFD) : staging_(stagingFD) {}

    // Throw std::system_error naming the entry when an object cannot be made or written.
    void writeHeader(const ArchiveHeader& header) override;
    void writeBlob(FieldKey key, std::span<const std::uint8_t> bytes) override;
    void close() override;
    void cancel() override;

    // The paths of the entries that were not made (sockets and devices), in archive order.
    const std::vector<std::string>& skipped() const { return skipped_; }

private:
    // The first file of a link group, which a later name's data is compared with.
    struct LinkSource {
        std::string path;
        platform::FileDescriptor file;
        // How much of the later name's data matched so far.
        std::uint64_t matched = 0;
        // Where that data lies in the file, when the later name has holes.
        std::optional<archive_detail::ExtentCursor> placement;
    };

    struct Entry {
        std::string path;
        std::uint64_t type = 0;
        mode_t mode = 0644;
        std::optional<std::pair<std::int64_t, std::uint32_t>> modified;
        // The file's size, and the size of its data blob, which is less when it has holes.
        std::uint64_t size = 0;
        std::uint64_t dataSize = 0;
        // Of a file with holes: its map, as it arrives and then read.
        bool sparse = false;
        std::vector<std::uint8_t> extentBytes;
        std::optional<archive_detail::ExtentMap> extents;
        platform::FileDescriptor file;
        std::optional<SparseFileWriter> data;
        std::vector<std::uint8_t> attributes;
        // A later name of a link group while its data still matches the group's file.
        std::optional<LinkSource> linkTo;
    };

    void finishEntry();
    // Reads the map of a file with holes once its data begins; throws when it is damaged.
    void readMap(Entry& entry) const;
    // Hands the map to the file's writer, or to the link group's comparison.
    static void placeByMap(Entry& entry);
    platform::FileDescriptor openParent(const std::string& path) const;
    void createFile(Entry& entry) const;
    bool matchesLinkSource(LinkSource& source, std::span<const std::uint8_t> bytes) const;
    void writeWithoutLink(Entry& entry) const;
    bool linked(const Entry& entry) const;

    int staging_;
    std::optional<Entry> current_;
    std::vector<std::pair<std::string, mode_t>> folders_;
    // The first file of each link group met so far, and its size.
    std::map<std::uint64_t, std::pair<std::string, std::uint64_t>> linkGroups_;
    std::vector<std::string> skipped_;
};

} // namespace orvane::ZrkArchive
