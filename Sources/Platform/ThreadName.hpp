#pragma once

#include <string>
#include <string_view>

namespace orvane::platform {

// Longest thread name the kernel keeps, in bytes, without the terminating zero.
inline constexpr std::size_t maximumThreadNameLength = 15;

// The name cut to what the kernel keeps, never inside a UTF-8 sequence.
std::string truncatedThreadName(std::string_view name);

// Names the calling thread (shown by ps, top and debuggers); failures are ignored.
void setCurrentThreadName(std::string_view name);

} // namespace orvane::platform
