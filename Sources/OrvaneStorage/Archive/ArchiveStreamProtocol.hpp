#pragma once

#include "OrvaneStorage/Archive/ArchiveHeader.hpp"

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

namespace orvane {

// A receiver of archive entries, as the output of a decode: for each entry one header call,
// then that entry's blob pieces in order, one call at a time; then close, or cancel when the
// reading fails. An exception thrown from a call ends the reading with that same exception.
class ArchiveStreamProtocol {
public:
    virtual ~ArchiveStreamProtocol() = default;
    virtual void writeHeader(const ArchiveHeader& header) = 0;
    virtual void writeBlob(FieldKey key, std::span<const std::uint8_t> bytes) = 0;
    virtual void cancel() = 0;
    virtual void close() = 0;
};

// A sink that needs a last word after the last entry, before close.
class DecodeSink {
public:
    virtual ~DecodeSink() = default;
    virtual void finish() = 0;
};

// What an entry handler is asked about.
enum class EntryMessage : std::uint8_t {
    // An entry is about to be written into an archive.
    encodeWriting,
    // The directory writer is about to descend into a folder.
    searchPruneDirectory,
    // The directory writer found an object.
    searchExclude,
    // An entry read from an archive is about to reach the output.
    processExclude,
};

enum class EntryMessageStatus : std::uint8_t { ok, skip, cancel };

// Answers a message about the entry at `path`; `header` is given where one exists.
using EntryMessageHandler =
    std::function<EntryMessageStatus(EntryMessage, std::string_view path, const ArchiveHeader*)>;

} // namespace orvane
