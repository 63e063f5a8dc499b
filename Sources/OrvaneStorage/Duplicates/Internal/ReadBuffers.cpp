#include "OrvaneStorage/Duplicates/Internal/ReadBuffers.hpp"

#include <algorithm>
#include <bit>
#include <new>
#include <stdexcept>
#include <sys/mman.h>

namespace orvane::duplicates_detail {

namespace {

constexpr std::size_t pageBytes = 4096;
// Sixteen buffers in the first slab of a size: the largest buffers' slab is a huge page
// where the system has them, one fault and one entry in the address translation caches,
// while the smaller buffers, which mostly only the ends of files take, do not each hold a
// huge page. Each further slab of a size doubles, up to a huge page: a round that parts
// hundreds of files into small pieces would otherwise make a slab for every sixteen, one
// at a time, every thread waiting for each. The room of a size then stays within twice
// the most of it in use at once, and one first slab.
constexpr std::size_t buffersPerSlab = 16;
constexpr std::size_t largestSlab = 2 * 1024 * 1024;

// The class of the smallest buffer that holds `bytes`.
std::size_t classOf(std::size_t bytes) {
    const std::size_t pages = std::max<std::size_t>(1, (bytes + pageBytes - 1) / pageBytes);
    return static_cast<std::size_t>(std::bit_width(pages - 1));
}

} // namespace

ReadBuffers::~ReadBuffers() {
    for (const std::span<std::uint8_t> slab : slabs_) {
        ::munmap(slab.data(), slab.size());
    }
}

ReadBuffers::Buffer ReadBuffers::take(std::size_t bytes) {
    const std::size_t wanted = classOf(bytes);
    if (wanted >= classes) {
        throw std::length_error("a chunk larger than the largest buffer");
    }
    const std::size_t capacity = pageBytes << wanted;
    std::unique_lock guard(lock_);
    auto& spare = spare_[wanted];
    // One slab at a time per size: threads that find none spare at once wait for it rather
    // than each make their own.
    slabMade_.wait(guard, [&] { return !spare.empty() || !making_[wanted]; });
    if (!spare.empty()) {
        const Buffer taken = spare.back();
        spare.pop_back();
        return taken;
    }
    making_[wanted] = true;
    std::size_t slabBytes = capacity * buffersPerSlab;
    for (std::size_t made = 0; made < slabsMade_[wanted] && slabBytes < largestSlab; ++made) {
        slabBytes = std::min(2 * slabBytes, largestSlab);
    }
    guard.unlock();
    // Made present outside the lock, so that other threads go on meanwhile.
    void* const mapped =
        ::mmap(nullptr, slabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped != MAP_FAILED) {
        ::madvise(mapped, slabBytes, MADV_HUGEPAGE);
#ifdef MADV_POPULATE_WRITE
        // Older systems fault the pages in one by one instead.
        ::madvise(mapped, slabBytes, MADV_POPULATE_WRITE);
#endif
    }
    guard.lock();
    making_[wanted] = false;
    slabMade_.notify_all();
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    auto* const start = static_cast<std::uint8_t*>(mapped);
    try {
        slabs_.emplace_back(start, slabBytes);
        ++slabsMade_[wanted];
    } catch (...) {
        ::munmap(mapped, slabBytes);
        throw;
    }
    // The first buffer is this caller's; the rest are spare.
    for (std::size_t offset = slabBytes; offset > capacity; offset -= capacity) {
        spare.push_back({start + offset - capacity, capacity, 0});
    }
    return {start, capacity, 0};
}

void ReadBuffers::giveBack(Buffer buffer) {
    if (buffer.bytes == nullptr) {
        return;
    }
    const std::size_t size = classOf(buffer.capacity);
    buffer.size = 0;
    std::lock_guard guard(lock_);
    spare_[size].push_back(buffer);
}

std::size_t ReadBuffers::reserved() const {
    std::lock_guard guard(lock_);
    std::size_t bytes = 0;
    for (const std::span<std::uint8_t> slab : slabs_) {
        bytes += slab.size();
    }
    return bytes;
}

} // namespace orvane::duplicates_detail
