#pragma once

#include "Platform/SystemCalls.hpp"

#include <cstddef>

namespace orvane::platform {

// How many more file descriptors this process may open now: the soft limit less those open
// (counted in /proc/self/fd). The limit comes from `calls`, so tests can lower it; when
// neither can be read the answer is `fallback`.
std::size_t descriptorsAvailable(const SystemCalls& calls, std::size_t fallback);

// Makes room in this process's descriptor table, in one step, for `count` descriptors more
// than are open now, as far as the soft limit allows. While threads share the table, the
// kernel grows it by doubling, and each time waits until every processor has passed a
// quiescent point, with every thread that opens a descriptor meanwhile waiting too: grown
// a few times over while helpers open folders, it stalls them all each time. Nothing stays
// open; the room stays, as the table never shrinks.
void makeRoomForDescriptors(std::size_t count);

// Whether a failed open means that the process or the system ran out of descriptors: a
// condition of the moment, never a property of the file.
bool meansNoDescriptors(int errorNumber);

} // namespace orvane::platform
