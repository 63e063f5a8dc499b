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

// One chunk as an xz stream (LZMA2 at the default preset, CRC-64 check), or, when `raw`, the
// chunk's own bytes, which do not shrink.
struct StoredChunk {
    std::vector<std::uint8_t> bytes;
    bool raw = false;
};

// Compresses chunks one after the other, keeping its encoder between them: re-initialising a
// live encoder reuses its match finder, which costs far more to set up than a chunk takes to
// compress. Its memory is taken on the first chunk and given back when it is destroyed.
class ChunkCompressor {
public:
    // An eighth of the default preset's: about 13 MiB an encoder instead of 94, so that a
    // thread per processor fits in less than six took with 4 MiB, and the match finder does a
    // tenth less work. Within an 8 MiB block it costs about 0.5 % of the archive's size, and
    // it keeps a small input's whole job under 64 MiB.
    static constexpr std::uint32_t dictionarySize = 1024 * 1024;

    // The memory one encoder takes once it has compressed a chunk.
    static std::uint64_t encoderMemory();

    ChunkCompressor();
    ChunkCompressor(const ChunkCompressor&) = delete;
    ChunkCompressor& operator=(const ChunkCompressor&) = delete;
    ~ChunkCompressor();

    // The chunk compressed, or, when it would not shrink, a raw result with no bytes: the
    // caller stores the chunk itself. A chunk that plainly cannot shrink is not tried. Throws
    // std::runtime_error when the compressor cannot start or fails.
    StoredChunk compress(std::span<const std::uint8_t> chunk);

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
};

// The largest stored size a chunk of `rawSize` bytes can have as an xz stream.
std::size_t storedSizeBound(std::size_t rawSize);

// Decodes one xz chunk into exactly `rawSize` bytes under `decoderMemoryLimit`. Throws
// ArchiveFormatError when the stream is damaged, decodes to another size, has bytes after
// its end or asks for more memory.
std::vector<std::uint8_t> decompressChunk(std::span<const std::uint8_t> stored,
                                          std::size_t rawSize);

} // namespace orvane::archive_detail
