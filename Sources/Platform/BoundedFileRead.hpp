#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace orvane::platform {

// The whole content of a file that others may have placed, read without following a final
// symbolic link, without blocking on a FIFO or device, and only when it is a regular file of
// at most `maximumBytes`. Nothing for anything else or any failure.
std::optional<std::string> readBoundedRegularFile(const std::string& path,
                                                  std::size_t maximumBytes);

// The first `maximumBytes` of such a regular file, whatever its size (all of it when it is
// shorter), opened the same way. Nothing for anything else or any failure.
std::optional<std::string> readRegularFileHead(const std::string& path, std::size_t maximumBytes);

} // namespace orvane::platform
