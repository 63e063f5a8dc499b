#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace orvane::archive_detail {

// Memory a chunk's decoder may take: enough for any dictionary a normal writer uses
// (64 MiB at the strongest preset), far below what a forged chunk may ask for.
inline constexpr std::uint64_t decoderMemoryLimit = 128ULL * 1024 * 1024;

// One chunk as an xz stream (LZMA2 at the default preset, CRC-64 check), or the raw bytes
// when they do not shrink; `raw` tells which.
struct StoredChunk {
    std::vector<std::uint8_t> bytes;
    bool raw = false;
};

// Compresses chunks one after the other, keeping its encoder between them: re-initialising a
// live encoder reuses its match finder, which costs far more to set up than a chunk takes to
// compress. Its memory is taken on the first chunk and given back when it is destroyed.
class ChunkCompressor {
public:
    // Half the default preset's: about 47 MiB an encoder instead of 94, so that six threads
    // fit where four did. Within an 8 MiB block it costs about 0.1 % of the archive's size.
    static constexpr std::uint32_t fullDictionary = 4 * 1024 * 1024;
    // About 25 MiB in all, for a small input whose memory must stay small: with the block
    // being filled and its output beside it, the whole job stays under 64 MiB.
    static constexpr std::uint32_t compactDictionary = 2 * 1024 * 1024;

    explicit ChunkCompressor(std::uint32_t dictionarySize = fullDictionary);
    ChunkCompressor(const ChunkCompressor&) = delete;
    ChunkCompressor& operator=(const ChunkCompressor&) = delete;
    ~ChunkCompressor();

    // Throws std::runtime_error when the compressor cannot start or fails.
    StoredChunk compress(std::span<const std::uint8_t> chunk);

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
    std::uint32_t dictionarySize_;
};

// The largest stored size a chunk of `rawSize` bytes can have as an xz stream.
std::size_t storedSizeBound(std::size_t rawSize);

// Decodes one xz chunk into exactly `rawSize` bytes under `decoderMemoryLimit`. Throws
// ArchiveFormatError when the stream is damaged, decodes to another size, has bytes after
// its end or asks for more memory.
std::vector<std::uint8_t> decompressChunk(std::span<const std::uint8_t> stored,
                                          std::size_t rawSize);

} // namespace orvane::archive_detail
