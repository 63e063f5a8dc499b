#pragma once
// How the folder trail fits its width: every folder whole while the trail fits; otherwise the
// middle folders are folded away first (the first and the current one stay), and only then
// are the longest of those left shortened, each to no less than its shortest form.

#include <optional>
#include <vector>

namespace orvane {

// The widths the trail is made of, in pixels: the roots link, each folder link whole and at its
// shortest, the chevron before each folder, and the spacing between any two parts.
struct CrumbWidths {
    int roots = 0;
    int chevron = 0;
    int spacing = 0;
    struct Folder {
        int whole = 0;
        int shortest = 0;
    };
    std::vector<Folder> folders;
};

// One folder of the trail as laid out: whether it shows, and the width it is held to when it
// must be shortened (none: whole).
struct CrumbFit {
    bool shown = true;
    std::optional<int> width;

    friend bool operator==(const CrumbFit&, const CrumbFit&) = default;
};

// The layout of `widths.folders` in `available` pixels, one entry per folder.
std::vector<CrumbFit> fitCrumbs(const CrumbWidths& widths, int available);

} // namespace orvane
