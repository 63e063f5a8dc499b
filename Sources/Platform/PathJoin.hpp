#pragma once

#include <string>
#include <string_view>

// The rules of absolute path texts that the platform layer needs itself; above it they
// are PathUtil's `join` and `isSameOrInside`, which call these.
namespace orvane::platform {

// `folder` + "/" + `name`, without doubling the slash of "/".
std::string joinedPath(std::string_view folder, std::string_view name);

// Whether `path` is `folder` or lies below it, both absolute and without trailing slashes;
// texts compared byte for byte.
bool isSameOrInside(std::string_view path, std::string_view folder);

// `path`, which is `from` or lies below it, with that part replaced by `to`.
std::string rebasedPath(std::string_view path, std::string_view from, std::string_view to);

} // namespace orvane::platform
