/*
 * Blurs an image with three box blurs, each a pass along the rows followed by one down the
 * columns. The pixels are copied into a plain array, pass back and forth between it and a scratch
 * array of the same size, and are written back to the image at the end. The cost per pixel does
 * not grow with the radius, because each box keeps a running sum.
 */
#include "OrvaneApp/Design/Blur.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace orvane::design {

namespace {

// The box widths whose three passes approximate a Gaussian of `sigma`.
std::array<int, 3> boxRadii(double sigma) {
    // For sigma 2 the ideal width is sqrt(17), about 4.12, so lower becomes 3 and upper 5; m is
    // -24 / -16 = 1.5, rounded to 2, which gives the radii 1, 1 and 2.
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3 + 1);
    int lower = static_cast<int>(std::floor(ideal));
    // Widths must be odd for a box to be centred on its pixel.
    if (lower % 2 == 0) {
        --lower;
    }
    const int upper = lower + 2;
    const double m = std::round((12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) /
                                (-4.0 * lower - 4));
    std::array<int, 3> radii{};
    for (int pass = 0; pass < 3; ++pass) {
        radii[static_cast<std::size_t>(pass)] = ((pass < m ? lower : upper) - 1) / 2;
    }
    return radii;
}

// One running-sum box pass along `count` pixels `stride` apart, four channels each.
void boxLine(const std::uint32_t* source, std::uint32_t* target, int count, int stride,
             int radius) {
    // Source and target must be different arrays: pixels behind the current one are still read
    // from the source when they leave the window.
    const int window = 2 * radius + 1;
    std::array<int, 4> sums{};
    const auto channel = [](std::uint32_t pixel, int index) {
        return static_cast<int>((pixel >> (8 * index)) & 0xFF);
    };
    // Positions beyond either end read the edge pixel, so a radius larger than the line is fine
    // too.
    const auto at = [&](int index) { return source[std::clamp(index, 0, count - 1) * stride]; };
    for (int offset = -radius; offset <= radius; ++offset) {
        for (int c = 0; c < 4; ++c) {
            sums[static_cast<std::size_t>(c)] += channel(at(offset), c);
        }
    }
    for (int index = 0; index < count; ++index) {
        std::uint32_t pixel = 0;
        for (int c = 0; c < 4; ++c) {
            // Adding half the window rounds to the nearest value: a sum of 5 over 3 pixels gives
            // 2, not 1. Truncating would darken the image with each pass.
            const int value = (sums[static_cast<std::size_t>(c)] + window / 2) / window;
            pixel |= static_cast<std::uint32_t>(value) << (8 * c);
        }
        target[index * stride] = pixel;
        const std::uint32_t leaving = at(index - radius);
        const std::uint32_t entering = at(index + radius + 1);
        for (int c = 0; c < 4; ++c) {
            sums[static_cast<std::size_t>(c)] += channel(entering, c) - channel(leaving, c);
        }
    }
}

} // namespace

QImage gaussianBlurred(const QImage& image, double sigma) {
    // Premultiplied colour keeps transparent pixels from bleeding their colour into the average.
    QImage result = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (sigma <= 0 || result.isNull()) {
        return result;
    }
    const int width = result.width();
    const int height = result.height();
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const std::uint32_t*>(result.constScanLine(y));
        std::copy(line, line + width, pixels.begin() + static_cast<std::ptrdiff_t>(y) * width);
    }
    std::vector<std::uint32_t> scratch(pixels.size());
    for (const int radius : boxRadii(sigma)) {
        // Rows go into the scratch array and columns come back, so `pixels` holds the finished
        // result of each round.
        for (int y = 0; y < height; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * width;
            boxLine(pixels.data() + row, scratch.data() + row, width, 1, radius);
        }
        for (int x = 0; x < width; ++x) {
            boxLine(scratch.data() + x, pixels.data() + x, height, width, radius);
        }
    }
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<std::uint32_t*>(result.scanLine(y));
        std::copy(pixels.begin() + static_cast<std::ptrdiff_t>(y) * width,
                  pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * width, line);
    }
    return result;
}

} // namespace orvane::design
