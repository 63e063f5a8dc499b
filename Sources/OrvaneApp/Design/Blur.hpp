#pragma once
// A Gaussian blur for the glass: shadows and the frosted copy of the window backdrop. Three
// box blurs in a row come within a few per cent of a true Gaussian at a fraction of its cost.

#include <QImage>

namespace orvane::design {

// `image` blurred with standard deviation `sigma` in pixels; the result has the same size and
// the format ARGB32_Premultiplied. Edges are clamped, so a flat image stays flat.
QImage gaussianBlurred(const QImage& image, double sigma);

} // namespace orvane::design
