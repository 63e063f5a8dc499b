#pragma once

#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneStorage/Archive/Manifest.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// One entry of an archive's table of contents as a node of the contents tree: folders hold
// their children in the file manager's order and carry the size and file count of everything
// below them.
struct ArchiveNode {
    // The entry's archive-relative path; unique within the archive.
    std::string id;
    std::string name;
    ZrkArchive::Manifest::Kind kind = ZrkArchive::Manifest::Kind::other;
    // A file's size, the sum of a folder's children, 0 for links and other entries.
    std::int64_t size = 0;
    // 1 for a file, the sum of a folder's children, 0 for links and other entries.
    std::int64_t files = 0;
    // The entry's own modification time, also for a folder.
    Date modified;
    // A folder's children (empty for an empty folder); none for every other kind.
    std::optional<std::vector<ArchiveNode>> children;

    friend bool operator==(const ArchiveNode&, const ArchiveNode&) = default;

    // The top-level nodes, in manifest order. Entries below a path without a folder entry of its
    // own are left out. Call off the GUI thread for large archives.
    static std::vector<ArchiveNode> tree(const ZrkArchive::Manifest& manifest);
    // Folders before everything else, then names as the file manager compares them:
    // case-insensitive, numbers by value, in the user's locale.
    static bool inNaturalNameOrder(const ArchiveNode& a, const ArchiveNode& b);
};

} // namespace orvane

template <> struct std::hash<orvane::ArchiveNode> {
    std::size_t operator()(const orvane::ArchiveNode& node) const noexcept;
};
