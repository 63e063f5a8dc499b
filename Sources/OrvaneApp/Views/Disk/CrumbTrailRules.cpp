#include "OrvaneApp/Views/Disk/CrumbTrailRules.hpp"

#include <algorithm>

namespace orvane {

namespace {

// A crumb after the roots link: its chevron, its link and the spacing on both sides.
int crumbCost(const CrumbWidths& widths, int link) {
    return 2 * widths.spacing + widths.chevron + link;
}

int linkWidth(const CrumbWidths::Link& link, const CrumbFit& fit) {
    return fit.width.value_or(link.whole);
}

// Shortens the longest shown names of `fit` to the widest common width that lets the trail
// fit, each name to no less than `floor(name)`; false, with `fit` unchanged, when even that
// does not fit.
template <typename Floor>
bool shortenLongest(const CrumbWidths& widths, TrailFit& fit, int available, Floor floor) {
    const auto& folders = widths.folders;
    TrailFit trial = fit;
    const auto capped = [&](int cap) {
        for (std::size_t at = 0; at < folders.size(); ++at) {
            auto& folder = trial.folders[at];
            if (!folder.shown) {
                folder.width.reset();
                continue;
            }
            const int whole = folders[at].whole;
            const int lowest = std::min(whole, floor(folders[at]));
            folder.width = whole > cap ? std::optional<int>(std::max(cap, lowest)) : std::nullopt;
            if (folder.width == whole) {
                folder.width.reset();
            }
        }
        return trailWidth(widths, trial);
    };
    int lowest = 0;
    int highest = 0;
    for (std::size_t at = 0; at < folders.size(); ++at) {
        if (fit.folders[at].shown) {
            highest = std::max(highest, folders[at].whole);
        }
    }
    if (capped(lowest) > available) {
        return false;
    }
    while (lowest < highest) {
        const int middle = lowest + (highest - lowest + 1) / 2;
        if (capped(middle) <= available) {
            lowest = middle;
        } else {
            highest = middle - 1;
        }
    }
    capped(lowest);
    fit = trial;
    return true;
}

} // namespace

std::vector<std::size_t> TrailFit::folded() const {
    std::vector<std::size_t> hidden;
    for (std::size_t at = 0; at < folders.size(); ++at) {
        if (!folders[at].shown) {
            hidden.push_back(at);
        }
    }
    return hidden;
}

std::optional<std::size_t> TrailFit::foldedAt() const {
    const auto hidden = folded();
    return hidden.empty() ? std::nullopt : std::optional<std::size_t>(hidden.front());
}

int trailWidth(const CrumbWidths& widths, const TrailFit& fit) {
    int total = fit.roots.value_or(widths.roots.whole);
    for (std::size_t at = 0; at < fit.folders.size(); ++at) {
        if (fit.folders[at].shown) {
            total += crumbCost(widths, linkWidth(widths.folders[at], fit.folders[at]));
        }
    }
    if (fit.foldedAt()) {
        total += crumbCost(widths, widths.folded);
    }
    return total;
}

int narrowestTrail(const CrumbWidths& widths) {
    int total = widths.roots.shortest;
    if (!widths.folders.empty()) {
        total += crumbCost(widths, widths.folders.back().shortest);
    }
    if (widths.folders.size() > 1) {
        total += crumbCost(widths, widths.folded);
    }
    return total;
}

TrailFit fitCrumbs(const CrumbWidths& widths, int available) {
    const auto& folders = widths.folders;
    TrailFit fit{std::nullopt, std::vector<CrumbFit>(folders.size())};
    if (trailWidth(widths, fit) <= available) {
        return fit;
    }
    const auto readable = [&](const CrumbWidths::Link& link) {
        return std::max(widths.readable, link.shortest);
    };
    const auto shortest = [](const CrumbWidths::Link& link) { return link.shortest; };
    if (shortenLongest(widths, fit, available, readable)) {
        return fit;
    }
    // The first folder says where the trail starts and the last where the user is: the ones
    // between fold first, nearest the root first.
    for (std::size_t at = 1; at + 1 < folders.size(); ++at) {
        fit.folders[at].shown = false;
        if (shortenLongest(widths, fit, available, readable)) {
            return fit;
        }
    }
    if (shortenLongest(widths, fit, available, shortest)) {
        return fit;
    }
    if (folders.size() > 1) {
        fit.folders.front().shown = false;
        if (shortenLongest(widths, fit, available, shortest)) {
            return fit;
        }
    }
    // The current folder at its shortest, and the roots link cut to what is left.
    for (auto& folder : fit.folders) {
        folder.width.reset();
    }
    if (!folders.empty() && folders.back().shortest < folders.back().whole) {
        fit.folders.back().width = folders.back().shortest;
    }
    const int rest = available - (trailWidth(widths, fit) - widths.roots.whole);
    if (rest < widths.roots.whole) {
        fit.roots = std::max(rest, widths.roots.shortest);
    }
    return fit;
}

} // namespace orvane
