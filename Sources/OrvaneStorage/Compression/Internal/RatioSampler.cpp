/*
 * Estimates a file's compression ratio from at most 1.5 MiB of its bytes. ratio() picks offsets
 * from the file's length, compresses each block read there on its own and divides the summed
 * sizes. The context and both buffers are overwritten block by block, so nothing of one file
 * carries over into the next result.
 */
#include "OrvaneStorage/Compression/Internal/RatioSampler.hpp"

#include "Platform/FileDescriptor.hpp"
#include "Platform/TransparentCompression.hpp"

#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zstd.h>

namespace orvane {

namespace {

// Each sample is two blocks of 64 KiB; a file up to 1.5 MiB is sampled whole.
constexpr std::size_t sampleBlock = 65'536;
constexpr std::int64_t wholeSampleLimit = 1'572'864;

} // namespace

void RatioSampler::ContextFree::operator()(ZSTD_CCtx_s* context) const {
    ZSTD_freeCCtx(context);
}

RatioSampler::RatioSampler()
    : context_(ZSTD_createCCtx()), input_(sampleBlock), output_(sampleBlock) {}

RatioSampler::~RatioSampler() = default;

std::optional<double> RatioSampler::ratio(const std::string& path) {
    const platform::FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file) {
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || status.st_size <= 0) {
        return std::nullopt;
    }
    const std::int64_t length = status.st_size;
    std::vector<std::int64_t> offsets;
    if (length <= wholeSampleLimit) {
        for (std::int64_t offset = 0; offset < length; offset += 2 * sampleBlock) {
            offsets.push_back(offset);
        }
    } else {
        // Spreads twelve samples from the start to the last 128 KiB. Here the step is at least
        // 131,072, so samples rounded down to a block boundary never overlap: 2,000,000 bytes give
        // a step of 169,902 and offsets 0, 131,072, 327,680 and so on.
        const std::int64_t step = (length - static_cast<std::int64_t>(2 * sampleBlock)) / 11;
        for (std::int64_t i = 0; i < 12; ++i) {
            offsets.push_back(step * i / static_cast<std::int64_t>(sampleBlock) *
                              static_cast<std::int64_t>(sampleBlock));
        }
    }
    if (!context_) {
        return std::nullopt;
    }
    std::int64_t inputTotal = 0;
    std::int64_t outputTotal = 0;
    for (const std::int64_t offset : offsets) {
        for (const std::int64_t at : {offset, offset + static_cast<std::int64_t>(sampleBlock)}) {
            const ssize_t got = ::pread(file.get(), input_.data(), sampleBlock, at);
            // In a short file the second block may start at or past the end; like a failed read,
            // it enters neither total.
            if (got <= 0) {
                continue;
            }
            const auto n = static_cast<std::size_t>(got);
            const std::size_t packed =
                ZSTD_compressCCtx(context_.get(), output_.data(), output_.size(), input_.data(), n,
                                  platform::TransparentCompression::zstdLevel);
            inputTotal += got;
            // The output buffer is just one block long, so zstd may fail on data that does not
            // shrink. Such a block counts at full size, which keeps the ratio at 1 or below.
            const bool useful = !ZSTD_isError(packed) && packed != 0 && packed < n;
            outputTotal += useful ? static_cast<std::int64_t>(packed) : got;
        }
    }
    if (inputTotal <= 0) {
        return std::nullopt;
    }
    return static_cast<double>(outputTotal) / static_cast<double>(inputTotal);
}

} // namespace orvane
