#include "Platform/HeapPools.hpp"

#include <malloc.h>

namespace orvane::platform {
namespace {

// A scan's threads then share the pools and wait a little on their locks; a single pool
// for the whole process would cost a scan about a sixth of its speed.
constexpr int pools = 4;
// glibc's own starting value; fixing it stops the threshold from rising after large frees.
constexpr int largeBlockBytes = 128 * 1024;

} // namespace

void limitHeapPools() {
    (void)::mallopt(M_ARENA_MAX, pools);
    (void)::mallopt(M_MMAP_THRESHOLD, largeBlockBytes);
}

void releaseFreeHeap() {
    (void)::malloc_trim(0);
}

} // namespace orvane::platform
