#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <sys/types.h>

// Reads and writes that finish what they were asked to do: interrupted calls are repeated
// and short transfers continued.
namespace orvane::platform::FullIO {

// Reads up to `size` bytes, fewer only at the end of the file; -1 on an error (errno tells
// which).
ssize_t read(int fd, void* buffer, std::size_t size);

// As read, from `offset`, leaving the descriptor's position alone.
ssize_t readAt(int fd, void* buffer, std::size_t size, std::uint64_t offset);

// Writes all of `data`; false at the first error (errno tells which).
bool write(int fd, std::string_view data);

// Writes all `size` bytes at `offset`, leaving the descriptor's position alone; false at the
// first error (errno tells which).
bool writeAt(int fd, const void* data, std::size_t size, std::uint64_t offset);

// The positional write that writeAt repeats, with pwrite's contract; tests pass one that
// stops short or is interrupted, which a real file seldom does on demand.
using PositionalWrite =
    std::function<ssize_t(int fd, const void* data, std::size_t size, off_t offset)>;
bool writeAt(int fd, const void* data, std::size_t size, std::uint64_t offset,
             const PositionalWrite& positionalWrite);

} // namespace orvane::platform::FullIO
