#pragma once

#include <optional>
#include <string>

namespace orvane::platform {

// `path` with every symbolic link, "." and ".." resolved, as the kernel resolves it now;
// nothing when some part of it does not exist or cannot be reached.
std::optional<std::string> resolvedPath(const std::string& path);

} // namespace orvane::platform
