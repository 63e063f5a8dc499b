#include "OrvaneStorage/Archive/Internal/LZMAChunk.hpp"

#include "OrvaneStorage/Archive/ArchiveError.hpp"

#include <lzma.h>
#include <stdexcept>
#include <string>

namespace orvane::archive_detail {

namespace {

constexpr std::uint32_t compressionPreset = 6;

struct Encoder {
    lzma_stream stream = LZMA_STREAM_INIT;
    Encoder() = default;
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder() { lzma_end(&stream); }
};

} // namespace

std::size_t storedSizeBound(std::size_t rawSize) {
    return lzma_stream_buffer_bound(rawSize);
}

StoredChunk compressChunk(std::span<const std::uint8_t> chunk) {
    // Re-initialising a live encoder reuses its match finder, which costs far more to set
    // up than a chunk takes to compress.
    thread_local Encoder encoder;
    lzma_stream& stream = encoder.stream;
    if (lzma_easy_encoder(&stream, compressionPreset, LZMA_CHECK_CRC64) != LZMA_OK) {
        throw std::runtime_error("the compressor could not be started");
    }
    StoredChunk stored;
    // Anything at least as long as the chunk is stored raw, so the output never needs more.
    stored.bytes.resize(chunk.size());
    stream.next_in = chunk.data();
    stream.avail_in = chunk.size();
    stream.next_out = stored.bytes.data();
    stream.avail_out = stored.bytes.size();
    lzma_ret result = LZMA_OK;
    while (result == LZMA_OK && stream.avail_out > 0) {
        result = lzma_code(&stream, LZMA_FINISH);
    }
    if (result == LZMA_STREAM_END && stream.total_out < chunk.size()) {
        stored.bytes.resize(stream.total_out);
        return stored;
    }
    if (result != LZMA_STREAM_END && result != LZMA_OK && result != LZMA_BUF_ERROR) {
        throw std::runtime_error("the compressor failed");
    }
    stored.bytes.assign(chunk.begin(), chunk.end());
    stored.raw = true;
    return stored;
}

std::vector<std::uint8_t> decompressChunk(std::span<const std::uint8_t> stored,
                                          std::size_t rawSize) {
    std::vector<std::uint8_t> out(rawSize);
    std::uint64_t memoryLimit = decoderMemoryLimit;
    std::size_t inPosition = 0;
    std::size_t outPosition = 0;
    const lzma_ret result =
        lzma_stream_buffer_decode(&memoryLimit, 0, nullptr, stored.data(), &inPosition,
                                  stored.size(), out.data(), &outPosition, out.size());
    switch (result) {
    case LZMA_OK:
        break;
    case LZMA_MEMLIMIT_ERROR:
        throw ZrkArchive::ArchiveFormatError("a chunk asks for " + std::to_string(memoryLimit) +
                                             " bytes of decoder memory");
    case LZMA_BUF_ERROR:
        throw ZrkArchive::ArchiveFormatError("a chunk decodes to more than its stated size");
    case LZMA_FORMAT_ERROR:
        throw ZrkArchive::ArchiveFormatError("a chunk is not an xz stream");
    default:
        throw ZrkArchive::ArchiveFormatError("a chunk is damaged");
    }
    if (outPosition != rawSize) {
        throw ZrkArchive::ArchiveFormatError("a chunk decodes to fewer bytes than its stated size");
    }
    if (inPosition != stored.size()) {
        throw ZrkArchive::ArchiveFormatError("a chunk has bytes after its xz stream");
    }
    return out;
}

} // namespace orvane::archive_detail
