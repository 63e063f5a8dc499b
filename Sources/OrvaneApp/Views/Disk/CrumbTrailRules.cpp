#include "OrvaneApp/Views/Disk/CrumbTrailRules.hpp"

#include <algorithm>

namespace orvane {

namespace {

// The width of the roots link and the shown folders, each at `widthOf`.
template <typename WidthOf>
int trailWidth(const CrumbWidths& widths, const std::vector<CrumbFit>& fits, WidthOf widthOf) {
    int total = widths.roots;
    for (std::size_t at = 0; at < fits.size(); ++at) {
        if (fits[at].shown) {
            total += 2 * widths.spacing + widths.chevron + widthOf(at);
        }
    }
    return total;
}

} // namespace

std::vector<CrumbFit> fitCrumbs(const CrumbWidths& widths, int available) {
    const auto& folders = widths.folders;
    std::vector<CrumbFit> fits(folders.size());
    const auto whole = [&](std::size_t at) { return folders[at].whole; };
    if (folders.empty() || trailWidth(widths, fits, whole) <= available) {
        return fits;
    }
    // The middle folders go first, nearest the root first: the first folder says where the
    // trail starts, the last where the user is.
    for (std::size_t at = 1; at + 1 < folders.size(); ++at) {
        fits[at].shown = false;
        if (trailWidth(widths, fits, whole) <= available) {
            return fits;
        }
    }
    // Then the longest shown names are shortened to one common width, as wide as the room
    // allows and never below a name's shortest form; the first folder goes when even that
    // does not fit.
    const auto shorten = [&](std::vector<CrumbFit>& shown) {
        int lowest = 0;
        int highest = 0;
        for (std::size_t at = 0; at < folders.size(); ++at) {
            if (shown[at].shown) {
                highest = std::max(highest, folders[at].whole);
            }
        }
        const auto capped = [&](int cap) {
            return trailWidth(widths, shown, [&](std::size_t at) {
                return std::max(std::min(folders[at].whole, cap), folders[at].shortest);
            });
        };
        if (capped(lowest) > available) {
            return false;
        }
        // The widest cap that fits.
        while (lowest < highest) {
            const int middle = lowest + (highest - lowest + 1) / 2;
            if (capped(middle) <= available) {
                lowest = middle;
            } else {
                highest = middle - 1;
            }
        }
        for (std::size_t at = 0; at < folders.size(); ++at) {
            if (shown[at].shown && folders[at].whole > lowest) {
                shown[at].width = std::max(lowest, folders[at].shortest);
            }
        }
        return true;
    };
    if (shorten(fits)) {
        return fits;
    }
    if (folders.size() > 1) {
        fits[0].shown = false;
        for (auto& fit : fits) {
            fit.width.reset();
        }
        if (shorten(fits)) {
            return fits;
        }
    }
    // Nothing narrower exists: the current folder at its shortest.
    fits.back().width = folders.back().shortest;
    return fits;
}

} // namespace orvane
