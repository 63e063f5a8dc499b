#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

namespace orvane::duplicates_detail {

// Room for the chunks that comparisons read, shared by the threads of one search. Memory
// fresh from the system costs a page fault for each page a read first fills, which on a
// virtual machine costs more than reading the page; memory given back costs every thread a
// flush of its address translations. So room is taken from the system in slabs of buffers
// of one size, sixteen at first and twice as many each time that size runs out again (at
// most a huge page a slab), whose pages are made present in one call, cut into buffers of a
// power of two of pages, and a buffer given back is handed out again; the slabs are freed
// only with the whole.
// Thread-safe.
class ReadBuffers {
public:
    // Room within a slab; never cleared, so every byte used is read into it first. It does
    // not own the room: one not given back is only not handed out again.
    struct Buffer {
        std::uint8_t* bytes = nullptr;
        std::size_t capacity = 0;
        std::size_t size = 0;

        std::span<const std::uint8_t> view() const { return {bytes, size}; }
    };

    // The largest buffer handed out.
    static constexpr std::size_t largest = 128 * 1024;

    ReadBuffers() = default;
    ~ReadBuffers();
    ReadBuffers(const ReadBuffers&) = delete;
    ReadBuffers& operator=(const ReadBuffers&) = delete;

    // A buffer of at least `bytes`, at most `largest`.
    Buffer take(std::size_t bytes);
    // Keeps `buffer` for a later `take`.
    void giveBack(Buffer buffer);
    // Bytes taken from the system.
    std::size_t reserved() const;

private:
    // Buffers of 1, 2, 4, … pages, up to `largest`.
    static constexpr std::size_t classes = 6;

    mutable std::mutex lock_;
    std::condition_variable slabMade_;
    std::array<std::vector<Buffer>, classes> spare_;
    // Sizes a slab is being made for.
    std::array<bool, classes> making_{};
    // Slabs made of each size, each twice the one before.
    std::array<std::size_t, classes> slabsMade_{};
    std::vector<std::span<std::uint8_t>> slabs_;
};

} // namespace orvane::duplicates_detail
