#pragma once

#include <string_view>

// The check every archive-relative path read from a table of contents passes before the
// application uses it. Pure functions.
namespace orvane::ArchiveEntryPath {

// Whether `path` is relative, lies under `root` and is made of plain components: no empty
// component, no "." or "..", no NUL. `root` itself must be one plain component.
bool isSafe(std::string_view path, std::string_view root);

} // namespace orvane::ArchiveEntryPath
