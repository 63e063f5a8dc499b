#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Paths on the storage side are absolute texts in one normal form, compared as bytes
// and never resolved through symbolic links.
namespace orvane::PathUtil {

// The normal form: absolute, no empty, "." or ".." components, no trailing slash, "/"
// alone for the root. No value for a relative path, a NUL byte or any ".." component
// (refused, not resolved).
std::optional<std::string> normalize(std::string_view path);

// The normal form of each path that has one, in order; the others are left out.
std::vector<std::string> normalizeAll(const std::vector<std::string>& paths);

// Whether `path` is `folder` or lies below it. Both must already be normalised; texts
// are compared byte for byte, since two differently encoded names are two files here.
bool isSameOrInside(std::string_view path, std::string_view folder);

// `folder` + "/" + `name`, without doubling the slash of "/".
std::string join(std::string_view folder, std::string_view name);

// The folder holding `path`: the text before its last "/", or "/" when that "/" is the first
// character (or there is none). None for "/" itself, which has no parent.
std::optional<std::string> parent(std::string_view path);

// The text after the last "/" (the whole text when there is none), trailing slashes left
// out; "/" for the root itself.
std::string lastComponent(std::string_view path);

// The texts strictly below `path` in byte order: after `path` + "/" and before `path` + "0"
// ("0" is the byte after "/"), so that an ordered index selects a subtree as one range and a
// sibling such as `path` + " copy" or `path` + "-old" stays outside it.
struct SubtreeRange {
    std::string after;
    std::string before;
};
// None for "/", below which lies every path.
std::optional<SubtreeRange> subtreeRange(std::string_view path);

// "~" for the home folder itself, "~/..." below it, the path unchanged elsewhere.
std::string abbreviate(std::string_view path, std::string_view home);

} // namespace orvane::PathUtil
