#pragma once

// glibc gives threads pools of their own and, once a large block has been freed, serves later
// large blocks from those pools instead of mapping them afresh. A long-lived process that
// walks a disk again and again, each time on new threads, then grows with every walk: each
// pool keeps the pages its last thread touched, and the next thread to take it touches more.
namespace orvane::platform {

// At start-up, before the first thread: a few pools shared by all threads, and large blocks
// always mapped and unmapped on their own. Ignored where the allocator has no such settings.
void limitHeapPools();

// Gives the free pages of every pool back to the system; after large work.
void releaseFreeHeap();

} // namespace orvane::platform
