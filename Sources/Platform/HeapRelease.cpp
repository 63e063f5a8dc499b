#include "Platform/HeapRelease.hpp"

#include <malloc.h>

namespace orvane::platform {
namespace {

// glibc's own starting value; setting it stops the threshold from moving.
constexpr int largeBlockBytes = 128 * 1024;

} // namespace

void mapLargeBlocksAlone() {
    (void)::mallopt(M_MMAP_THRESHOLD, largeBlockBytes);
}

void limitHeapPools(int count) {
    (void)::mallopt(M_ARENA_MAX, count);
}

void releaseFreeHeap() {
    (void)::malloc_trim(0);
}

} // namespace orvane::platform
