#pragma once

#include "OrvaneStorage/Duplicates/Internal/ReadBuffers.hpp"
#include "Platform/FileDescriptor.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct evp_md_ctx_st;

namespace orvane::duplicates_detail {

// Tells which of some files that may be identical are, by reading them side by side, piece
// by piece from the start, and splitting them into smaller sets as soon as their bytes
// differ: a file alike to none is dropped at its first differing piece, so near copies that
// share their ends cost a piece each rather than a whole read. Pieces begin small and grow,
// and shrink with the number of files so that the pieces held stay within a bound. Bytes
// are compared, never only hashed; each set that stays alike to the end gets the SHA-256 of
// one copy. Once a set splits, its parts are independent of one another, so they may go on
// on other threads. One per thread.
class GroupComparison {
public:
    // Files alike from their start up to `offset`, with the running SHA-256 of those bytes.
    class Alike {
    public:
        Alike();
        ~Alike();
        Alike(Alike&&) noexcept;
        Alike& operator=(Alike&&) noexcept;

        // The caller's numbers for the files.
        std::vector<std::size_t> members;
        std::uint64_t offset = 0;

    private:
        friend class GroupComparison;
        struct ContextFree {
            void operator()(evp_md_ctx_st* context) const noexcept;
        };
        std::unique_ptr<evp_md_ctx_st, ContextFree> digest_;
        std::size_t grown_ = 0;
    };

    // What reading a set on until it parts or ends came to.
    struct Outcome {
        // Parts alike so far that go on, independent of one another.
        std::vector<Alike> going;
        // Members alike to the end, and the SHA-256 of their content (64 lower-case hex
        // digits); nothing when that could not be made.
        std::vector<std::size_t> ended;
        std::optional<std::string> digest;
        // Members alike to no other, or that could not be read.
        std::vector<std::size_t> dropped;
    };

    // The descriptor of a member, open to read.
    using Descriptor = std::function<int(std::size_t member)>;

    // Pieces are read into `buffers`, which the other comparisons of a search may share.
    explicit GroupComparison(
        std::shared_ptr<ReadBuffers> buffers = std::make_shared<ReadBuffers>());
    ~GroupComparison();
    GroupComparison(const GroupComparison&) = delete;
    GroupComparison& operator=(const GroupComparison&) = delete;

    // The members as one set, nothing read yet; nothing when the digest cannot be begun.
    static std::optional<Alike> start(std::vector<std::size_t> members);
    // Runs `each(0)` to `each(count - 1)`, on several threads when it can, and returns once
    // all have run.
    using Spread =
        std::function<void(std::size_t count, const std::function<void(std::size_t)>& each)>;

    // Reads `set` on, side by side, until it parts into several sets, ends or drops out. A
    // large set's rounds are read through `spread` when one is given.
    Outcome advance(Alike set, const Descriptor& descriptor, const Spread& spread = {});

    // For each file, in order: the SHA-256 (64 lower-case hex digits) of its content when
    // another of the files has the same content, else nothing (also for a file that is not
    // open or cannot be read). Every part on this thread.
    std::vector<std::optional<std::string>>
    compare(const std::vector<platform::FileDescriptor>& files);

private:
    using Buffer = ReadBuffers::Buffer;
    struct Round;
    class SharedPass;

    // Moves a large set that stayed whole through a round on over the bytes that all its
    // members share with its first, up to `window` bytes, without a round for each piece:
    // runs of members go on through `spread` each at its own pace, comparing with the first
    // member, until the first byte that any member does not share. Returns the bytes passed,
    // whole pages, already in the set's digest.
    std::uint64_t passShared(Alike& set, const Descriptor& descriptor, std::uint64_t window,
                             const Spread& spread);
    // Reads the piece at `offset` of each member into `round`; on another thread than the
    // owner's, with shared buffers only.
    void readRound(Round& round, std::span<const std::size_t> members, const Descriptor& descriptor,
                   std::size_t piece, std::uint64_t offset, bool onOwnThread);
    // A buffer of at least `bytes`: a spare of this thread's when one fits, else a shared one.
    Buffer buffer(std::size_t bytes);
    void giveBack(Buffer buffer);

    std::shared_ptr<ReadBuffers> buffers_;
    std::vector<Buffer> spare_;
};

} // namespace orvane::duplicates_detail
