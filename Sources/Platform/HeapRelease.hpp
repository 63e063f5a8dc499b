#pragma once

// glibc raises its threshold for mapping large blocks each time one is freed, and then serves
// later large blocks from the heap, where their pages stay with the process. A long-lived
// process that walks a disk again and again then grows with every walk.
namespace orvane::platform {

// At start-up: large blocks are always mapped and unmapped on their own. Ignored where the
// allocator has no such setting.
void mapLargeBlocksAlone();

// At start-up: the threads share at most `count` pools. glibc gives each thread that finds the
// pools busy a pool of its own, up to eight per core, and every pool keeps the pages its
// threads freed; a process whose worker threads take turns at large work then holds each
// turn's pages in another pool. Ignored where the allocator has no such setting.
void limitHeapPools(int count);

// Gives the free pages of every thread's pool back to the system; after large work.
void releaseFreeHeap();

} // namespace orvane::platform
