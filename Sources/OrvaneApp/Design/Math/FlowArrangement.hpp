#pragma once
// Children placed left to right, wrapping onto a new line when the next one would pass the
// width. Lines are left-aligned, children top-aligned on their line, every child keeps its size;
// the first child of a line stays on it even when wider than the width.

#include <QPointF>
#include <QSizeF>
#include <optional>
#include <span>
#include <vector>

namespace orvane::design {

struct FlowArrangement {
    std::vector<QPointF> points;
    // The widest line by the height of all lines.
    QSizeF size;

    // No width means unlimited: everything on one line.
    static FlowArrangement arrange(std::span<const QSizeF> sizes, std::optional<double> width,
                                   double spacing, double lineSpacing);
};

} // namespace orvane::design
