/*
 * Turns chunks into xz streams with liblzma and back. Compression first asks looksIncompressible,
 * then encodes into a buffer that may not outgrow the chunk, and answers raw when nothing is
 * gained. The encoder's state is carried from one chunk to the next, so one compressor must not
 * serve two threads at once. Decoding is a single call without kept state, and both the input used
 * and the output made must match their stated lengths exactly.
 */
#include "OrvaneStorage/Archive/Internal/LZMAChunk.hpp"

#include "OrvaneStorage/Archive/ArchiveError.hpp"
#include "OrvaneStorage/Archive/Internal/IncompressibleBlock.hpp"

#include <algorithm>
#include <lzma.h>
#include <stdexcept>
#include <string>

namespace orvane::archive_detail {

namespace {

constexpr std::uint32_t compressionPreset = 6;
// The output grows in steps of this as the encoder fills it, so a chunk that shrinks well
// takes little more than its compressed size.
constexpr std::size_t outputStep = 1024 * 1024;

lzma_options_lzma encoderOptions() {
    lzma_options_lzma options{};
    // lzma_lzma_preset returns true when it fails, not when it succeeds.
    if (lzma_lzma_preset(&options, compressionPreset)) {
        throw std::runtime_error("the compressor could not be started");
    }
    options.dict_size = ChunkCompressor::dictionarySize;
    return options;
}

} // namespace

// Owns the state liblzma allocates, which lzma_end frees; a copy would free it twice.
// LZMA_STREAM_INIT makes lzma_end valid even when no chunk was ever encoded.
struct ChunkCompressor::Stream {
    lzma_stream stream = LZMA_STREAM_INIT;
    Stream() = default;
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    ~Stream() { lzma_end(&stream); }
};

std::uint64_t ChunkCompressor::encoderMemory() {
    lzma_options_lzma options = encoderOptions();
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    const std::uint64_t memory = lzma_raw_encoder_memusage(filters);
    // liblzma gives UINT64_MAX in place of a size when it does not support the filters.
    if (memory == UINT64_MAX) {
        throw std::runtime_error("the compressor could not be started");
    }
    return memory;
}

ChunkCompressor::ChunkCompressor() : stream_(std::make_unique<Stream>()) {}

ChunkCompressor::~ChunkCompressor() = default;

std::size_t storedSizeBound(std::size_t rawSize) {
    return lzma_stream_buffer_bound(rawSize);
}

StoredChunk ChunkCompressor::compress(std::span<const std::uint8_t> chunk) {
    if (looksIncompressible(chunk)) {
        return {{}, true};
    }
    lzma_options_lzma options = encoderOptions();
    const lzma_filter filters[] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    lzma_stream& stream = stream_->stream;
    if (lzma_stream_encoder(&stream, filters, LZMA_CHECK_CRC64) != LZMA_OK) {
        throw std::runtime_error("the compressor could not be started");
    }
    StoredChunk stored;
    stream.next_in = chunk.data();
    stream.avail_in = chunk.size();
    lzma_ret result = LZMA_OK;
    // Anything at least as long as the chunk is stored raw, so the output never needs more.
    while (result == LZMA_OK && stored.bytes.size() < chunk.size()) {
        // For a chunk of 2.5 MiB the buffer grows to 1, 2 and then 2.5 MiB. A resize may move the
        // bytes, so next_out is set anew each time, at the offset total_out gives.
        const std::size_t used = static_cast<std::size_t>(stream.total_out);
        stored.bytes.resize(std::min(chunk.size(), used + outputStep));
        stream.next_out = stored.bytes.data() + used;
        stream.avail_out = stored.bytes.size() - used;
        while (result == LZMA_OK && stream.avail_out > 0) {
            // The whole chunk is in next_in from the start, so each call passes LZMA_FINISH, which
            // liblzma wants repeated until LZMA_STREAM_END.
            result = lzma_code(&stream, LZMA_FINISH);
        }
    }
    if (result == LZMA_STREAM_END && stream.total_out < chunk.size()) {
        stored.bytes.resize(static_cast<std::size_t>(stream.total_out));
        stored.bytes.shrink_to_fit();
        return stored;
    }
    // LZMA_OK here means the buffer reached the chunk's length with the stream unfinished, which
    // is no error but a chunk that does not shrink. An empty chunk gets here too, since the loop
    // never ran.
    if (result != LZMA_STREAM_END && result != LZMA_OK && result != LZMA_BUF_ERROR) {
        throw std::runtime_error("the compressor failed");
    }
    return {{}, true};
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
        // On this error liblzma has replaced the limit in `memoryLimit` with the amount the stream
        // needs.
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
    // The decoder stops after the first stream and still returns LZMA_OK, so only the input
    // position shows that bytes follow it.
    if (inPosition != stored.size()) {
        throw ZrkArchive::ArchiveFormatError("a chunk has bytes after its xz stream");
    }
    return out;
}

} // namespace orvane::archive_detail
