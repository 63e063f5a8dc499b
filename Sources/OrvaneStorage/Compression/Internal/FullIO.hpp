#pragma once

#include <cstddef>
#include <string_view>

// Reads and writes that finish what they were asked to do: interrupted calls are repeated
// and short transfers continued.
namespace orvane::FullIO {

// Reads up to `size` bytes, stopping early only at the end of the file or an error; the
// count read. errno tells an error from the end.
std::size_t read(int fd, char* buffer, std::size_t size);

// Writes all of `data`; false at the first error.
bool write(int fd, std::string_view data);

} // namespace orvane::FullIO
