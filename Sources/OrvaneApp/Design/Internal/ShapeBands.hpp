#pragma once
// The rows of a rounded shape that a paint needs, cut into horizontal bands. Qt's raster
// engine hands any fill of more than about a hundred spans (runs of pixels, one or a few per
// row) to its thread pool, and waking those threads costs more than the fill on a busy machine,
// so a tall surface is painted band by band, each short enough to stay on the painting thread. A
// band also says whether its rows lie between the corners, where the shape is a plain rectangle and
// its edges straight lines.

#include <QPainter>
#include <QRect>
#include <QRectF>
#include <vector>

namespace orvane::design::detail {

struct ShapeBand {
    QRect rows;    // whole logical rows, the shape's full width and a little more
    bool straight; // no corner reaches into these rows
};

// At most this many device rows per band: a plain fill gives one span per row.
inline constexpr int bandDeviceRows = 64;
// Antialiased outlines give several spans per row, so their bands are shorter.
inline constexpr int outlineBandDeviceRows = 16;

// The bands covering the rows of `shape` (corners of `radius`) that meet `exposed`, top to
// bottom. `deviceRowsPerRow` is the painter's vertical scale; where it is not a whole number,
// bands would not meet exactly on device rows, so the shape comes back as one band, not
// straight.
std::vector<ShapeBand> shapeBands(const QRectF& shape, double radius, const QRectF& exposed,
                                  double deviceRowsPerRow);

// The painter's vertical scale from logical rows to device rows.
double deviceRowsPerRow(const QPainter& painter);

// The painter's scale from logical to device pixels when the device only scales, by the same
// whole number both ways, so that an image made at that scale meets device pixels one to one;
// 0 otherwise.
int wholeDeviceScale(const QPainter& painter);

// The rows of `exposed` in bands, top to bottom; `exposed` whole where the scale is not a whole
// number.
std::vector<QRect> rowBands(const QRect& exposed, double deviceRowsPerRow,
                            int deviceRowsPerBand = bandDeviceRows);

// Calls `paint` once per band of the rows of `exposed`, with the painter clipped to the band;
// at once where the painter's scale would not let bands meet on device rows.
template <typename Paint>
void paintInBands(QPainter& painter, const QRect& exposed, const Paint& paint,
                  int deviceRowsPerBand = bandDeviceRows);

template <typename Paint>
void paintInBands(QPainter& painter, const QRect& exposed, const Paint& paint,
                  int deviceRowsPerBand) {
    for (const QRect& band : rowBands(exposed, deviceRowsPerRow(painter), deviceRowsPerBand)) {
        painter.save();
        painter.setClipRect(band, Qt::IntersectClip);
        paint();
        painter.restore();
    }
}

} // namespace orvane::design::detail
