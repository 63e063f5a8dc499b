#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct ZSTD_CCtx_s;

namespace orvane {

// Estimates how well files compress: samples of each file are compressed with the
// compressor and level the file system uses. The compressor's context and the two 64 KiB
// buffers are made once and serve every file, so a run that samples thousands of files
// allocates nothing per file. One sampler serves one thread at a time.
class RatioSampler {
public:
    RatioSampler();
    ~RatioSampler();
    RatioSampler(const RatioSampler&) = delete;
    RatioSampler& operator=(const RatioSampler&) = delete;

    // Compressed ÷ uncompressed size of the samples; nothing for an empty or unreadable file.
    std::optional<double> ratio(const std::string& path);

private:
    struct ContextFree {
        void operator()(ZSTD_CCtx_s* context) const;
    };
    std::unique_ptr<ZSTD_CCtx_s, ContextFree> context_;
    std::vector<char> input_;
    std::vector<char> output_;
};

} // namespace orvane
