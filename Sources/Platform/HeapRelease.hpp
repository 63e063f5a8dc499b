#pragma once

// glibc raises its threshold for mapping large blocks each time one is freed, and then serves
// later large blocks from the heap, where their pages stay with the process. A long-lived
// process that walks a disk again and again then grows with every walk.
namespace orvane::platform {

// At start-up: large blocks are always mapped and unmapped on their own. Ignored where the
// allocator has no such setting.
void mapLargeBlocksAlone();

// Gives the free pages of every thread's pool back to the system; after large work.
void releaseFreeHeap();

} // namespace orvane::platform
