#pragma once

#include <QImage>
#include <algorithm>
#include <cstdlib>

namespace orvane::testing {

// The largest difference of any channel between two images of one size, both taken as
// premultiplied ARGB; -1 when the sizes differ.
inline int largestChannelDifference(const QImage& left, const QImage& right) {
    if (left.size() != right.size()) {
        return -1;
    }
    const QImage a = left.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = right.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* rowA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rowB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest = std::max({largest, std::abs(qRed(rowA[x]) - qRed(rowB[x])),
                                std::abs(qGreen(rowA[x]) - qGreen(rowB[x])),
                                std::abs(qBlue(rowA[x]) - qBlue(rowB[x])),
                                std::abs(qAlpha(rowA[x]) - qAlpha(rowB[x]))});
        }
    }
    return largest;
}

} // namespace orvane::testing
