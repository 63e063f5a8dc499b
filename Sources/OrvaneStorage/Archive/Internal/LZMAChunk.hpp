#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace orvane::archive_detail {

// Memory a chunk's decoder may take: enough for any dictionary a normal writer uses
// (64 MiB at the strongest preset), far below what a forged chunk may ask for.
inline constexpr std::uint64_t decoderMemoryLimit = 128ULL * 1024 * 1024;

// One chunk as an xz stream (LZMA2 at the default preset, CRC-64 check), or the raw bytes
// when they do not shrink; `raw` tells which. Each thread keeps its encoder between chunks.
struct StoredChunk {
    std::vector<std::uint8_t> bytes;
    bool raw = false;
};
StoredChunk compressChunk(std::span<const std::uint8_t> chunk);

// The largest stored size a chunk of `rawSize` bytes can have as an xz stream.
std::size_t storedSizeBound(std::size_t rawSize);

// Decodes one xz chunk into exactly `rawSize` bytes under `decoderMemoryLimit`. Throws
// ArchiveFormatError when the stream is damaged, decodes to another size, has bytes after
// its end or asks for more memory.
std::vector<std::uint8_t> decompressChunk(std::span<const std::uint8_t> stored,
                                          std::size_t rawSize);

} // namespace orvane::archive_detail
