#pragma once
// The squarified treemap layout: weights in a bounding rectangle become tiles whose areas are
// proportional to the weights and whose shapes are as close to squares as a row-by-row
// placement allows. The weights are placed in the order given (callers sort them).

#include <QRectF>
#include <span>
#include <vector>

namespace orvane::design {

struct TreemapRect {
    // Position of the tile's weight in the weights handed to the layout.
    int index = 0;
    QRectF frame;

    friend bool operator==(const TreemapRect&, const TreemapRect&) = default;
};

struct TreemapLayout {
    TreemapLayout() = delete;

    // At most one rectangle per weight, in placement order. Weights that are zero, negative or
    // not a number get none; an empty bounding rectangle gives none. Frames are not rounded.
    static std::vector<TreemapRect> layout(std::span<const double> weights, const QRectF& bounds);
};

} // namespace orvane::design
