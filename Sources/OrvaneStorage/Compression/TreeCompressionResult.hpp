#pragma once

#include "OrvaneStorage/Compression/CompressionDecline.hpp"
#include "OrvaneStorage/Compression/CompressionRecord.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace orvane {

// The summary of one compression tree run.
struct TreeCompressionResult {
    static constexpr std::size_t maxNotes = 200;

    int compressed = 0;
    // Bytes freed: the sum of before − after, never negative per file.
    std::int64_t saved = 0;
    int skipped = 0;
    // "<full path>: <failure>" per file whose rewrite failed.
    std::vector<std::string> failed;
    // The compressed files not yet handed to a checkpoint, in the order compressed.
    std::vector<CompressionRecord> records;
    // Files declined for a reason that lasts while they stay unchanged.
    std::map<std::string, CompressionDecline> declined;
    // "<name>: <reason>" per skip with a note, at most `maxNotes`.
    std::vector<std::string> notes;
    bool stopped = false;

    friend bool operator==(const TreeCompressionResult&, const TreeCompressionResult&) = default;
};

} // namespace orvane
