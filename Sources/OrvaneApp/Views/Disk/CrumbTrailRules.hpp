#pragma once
// How the folder trail fits its width. Every link is whole while the trail fits. Otherwise the
// longest names are shortened first, to one common width but not below a readable one; then
// the folders between the first and the current one fold, nearest the root first, into one
// "…" crumb that stands for them; then the names shorten further, to their shortest forms;
// then the first folder folds too; at last the current folder stays at its shortest and the
// roots link is cut, with an ellipsis, to what is left.

#include <optional>
#include <vector>

namespace orvane {

// The widths the trail is made of, in pixels.
struct CrumbWidths {
    struct Link {
        int whole = 0;
        int shortest = 0;
    };
    Link roots;
    // The chevron before each folder and before the "…" crumb.
    int chevron = 0;
    // Between any two parts.
    int spacing = 0;
    // The "…" crumb.
    int folded = 0;
    // A name shortened before any folder folds keeps at least this width (or its whole one).
    int readable = 0;
    std::vector<Link> folders;
};

// One link as laid out: whether it shows, and the width it is held to when it must be
// shortened (none: whole).
struct CrumbFit {
    bool shown = true;
    std::optional<int> width;

    friend bool operator==(const CrumbFit&, const CrumbFit&) = default;
};

struct TrailFit {
    // The roots link is always shown; it is held to a width only at the last resort.
    std::optional<int> roots;
    // One entry per folder; the hidden ones are those the "…" crumb stands for, always
    // neighbours, before the current folder.
    std::vector<CrumbFit> folders;

    // The folders the "…" crumb stands for, outermost first; empty when it is not shown.
    std::vector<std::size_t> folded() const;
    // Where the "…" crumb stands: before the folder of this index.
    std::optional<std::size_t> foldedAt() const;

    friend bool operator==(const TrailFit&, const TrailFit&) = default;
};

// The layout of the trail in `available` pixels.
TrailFit fitCrumbs(const CrumbWidths& widths, int available);

// The width `fit` takes, every link at its held or whole width.
int trailWidth(const CrumbWidths& widths, const TrailFit& fit);

// The narrowest the trail becomes: the roots link and the current folder at their shortest,
// with the "…" crumb before the current folder when there are others.
int narrowestTrail(const CrumbWidths& widths);

} // namespace orvane
