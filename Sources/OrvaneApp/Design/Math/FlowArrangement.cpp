/*
 * Walks the children in order with a running pen position, moving it to a new line when the next
 * child would pass the width.
 */
#include "OrvaneApp/Design/Math/FlowArrangement.hpp"

#include <algorithm>

namespace orvane::design {

FlowArrangement FlowArrangement::arrange(std::span<const QSizeF> sizes, std::optional<double> width,
                                         double spacing, double lineSpacing) {
    FlowArrangement result;
    result.points.reserve(sizes.size());
    double x = 0;
    double y = 0;
    double widest = 0;
    double lineHeight = 0;
    for (const QSizeF& size : sizes) {
        // With width 100 and spacing 10, two 50-wide children take two lines, since the second
        // would end at 60 + 50 = 110.
        if (width && x > 0 && x + size.width() > *width) {
            x = 0;
            y += lineHeight + lineSpacing;
            lineHeight = 0;
        }
        result.points.emplace_back(x, y);
        x += size.width() + spacing;
        widest = std::max(widest, x - spacing);
        lineHeight = std::max(lineHeight, size.height());
    }
    result.size = QSizeF(widest, y + lineHeight);
    return result;
}

} // namespace orvane::design
