#pragma once

#include "Platform/FileDescriptor.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct evp_md_ctx_st;
struct evp_md_st;

namespace orvane::duplicates_detail {

// SHA-256 of an open regular file, as 64 lower-case hex digits, through one reused buffer:
// of all of it, or of a sample of its first and last bytes. Nothing when a read fails.
// One per thread.
class ContentDigest {
public:
    explicit ContentDigest(std::size_t bufferBytes);
    ~ContentDigest();
    ContentDigest(const ContentDigest&) = delete;
    ContentDigest& operator=(const ContentDigest&) = delete;

    // Every byte from the start to the end of the file, whatever its position.
    std::optional<std::string> whole(int fd);
    // The first `limit` bytes (at most the buffer's size), and the last `limit` from
    // `size` − `limit` when `size` is more than twice `limit`: each read once, from the
    // file's current position, a short read taken as it is.
    std::optional<std::string> sample(int fd, std::int64_t size, std::int64_t limit);

private:
    struct AlgorithmFree {
        void operator()(evp_md_st* algorithm) const noexcept;
    };
    struct ContextFree {
        void operator()(evp_md_ctx_st* context) const noexcept;
    };

    bool begin();
    // Reads once (at `offset`, or from the current position) up to `count` bytes and feeds
    // them; the count read, or nothing when the read fails.
    std::optional<std::size_t> feedOnce(int fd, std::size_t count,
                                        std::optional<std::int64_t> offset);
    std::optional<std::string> finish();

    std::size_t bufferBytes_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::unique_ptr<evp_md_st, AlgorithmFree> algorithm_;
    std::unique_ptr<evp_md_ctx_st, ContextFree> context_;
};

// Ends a running digest: its bytes as lower-case hex digits, or nothing when it fails.
std::optional<std::string> finishedDigest(evp_md_ctx_st* context);

// The file `path` opened to read, without following a final link and without blocking (so a
// FIFO or device put in a file's place can neither redirect nor hang a search), when it is a
// regular file; `size` is then its size. Closed otherwise.
platform::FileDescriptor openRegularFile(const std::string& path, std::int64_t& size);

} // namespace orvane::duplicates_detail
