#pragma once

#include <optional>
#include <string>
#include <string_view>

// Paths on the storage side are absolute texts in one normal form, compared as bytes
// and never resolved through symbolic links.
namespace orvane::PathUtil {

// The normal form: absolute, no empty, "." or ".." components, no trailing slash, "/"
// alone for the root. No value for a relative path, a NUL byte or any ".." component
// (refused, not resolved).
std::optional<std::string> normalize(std::string_view path);

// Whether `path` is `folder` or lies below it. Both must already be normalised; texts
// are compared byte for byte, since two differently encoded names are two files here.
bool isSameOrInside(std::string_view path, std::string_view folder);

// "~" for the home folder itself, "~/..." below it, the path unchanged elsewhere.
std::string abbreviate(std::string_view path, std::string_view home);

} // namespace orvane::PathUtil
