#pragma once

#include "Platform/SystemCalls.hpp"

#include <cstddef>

namespace orvane::platform {

// How many more file descriptors this process may open now: the soft limit less those open
// (counted in /proc/self/fd). The limit comes from `calls`, so tests can lower it; when
// neither can be read the answer is `fallback`.
std::size_t descriptorsAvailable(const SystemCalls& calls, std::size_t fallback);

// Whether a failed open means that the process or the system ran out of descriptors: a
// condition of the moment, never a property of the file.
bool meansNoDescriptors(int errorNumber);

} // namespace orvane::platform
