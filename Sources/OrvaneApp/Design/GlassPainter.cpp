/*
 * Makes the shadow image of a glass surface and paints the layers behind and in front of its
 * content. A shadow is blurred for a small core and then stretched by repeating its middle, so the
 * blur does not grow with the surface. The steps share no state: each derives the work scale from
 * the device pixel ratio, so all must be given the same one. Background and rim are painted in
 * bands of rows, straight ones as rectangles and the others through the rounded path, and both
 * ways must agree where bands meet.
 */
#include "OrvaneApp/Design/GlassPainter.hpp"

#include "OrvaneApp/Design/Blur.hpp"
#include "OrvaneApp/Design/Internal/ShapeBands.hpp"
#include "OrvaneApp/Design/Shapes.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace orvane::design {

namespace {

constexpr double rimWidth = 1;
constexpr double outlineWidth = 0.5;
// The shadow is blurred at half the resolution it is drawn at; the blur hides the difference.
constexpr double shadowWorkScale = 0.5;

// A blur radius as the design gives it is twice the Gaussian's standard deviation.
double sigmaOf(double blurRadius) {
    return blurRadius / 2;
}

} // namespace

GlassShadow glassShadow(bool floating) {
    return floating ? GlassShadow{0.10, 22, 10} : GlassShadow{0.035, 6, 2};
}

double glassShadowReach(bool floating) {
    const GlassShadow shadow = glassShadow(floating);
    // Three standard deviations hold practically all of a Gaussian. A floating shadow reaches 3 *
    // 11 + 10 = 43, a resting one 3 * 3 + 2 = 11. The offset only moves the shadow down, but the
    // same reach serves every side.
    return std::ceil(3 * sigmaOf(shadow.blur) + std::abs(shadow.offsetY));
}

QImage blurredGlassShadow(const QSizeF& size, double radius, bool floating,
                          double devicePixelRatio) {
    const GlassShadow shadow = glassShadow(floating);
    const double reach = glassShadowReach(floating);
    const double scale = devicePixelRatio * shadowWorkScale;
    // A resting surface of 100 by 40 grows to 122 by 62; at a device pixel ratio of 1 the scale is
    // 0.5 and the image 61 by 31 pixels.
    const QSize work(static_cast<int>(std::ceil((size.width() + 2 * reach) * scale)),
                     static_cast<int>(std::ceil((size.height() + 2 * reach) * scale)));
    QImage image(work, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is read by the blur.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        const QRectF shape(QPointF(reach, reach + shadow.offsetY), size);
        painter.fillPath(roundedShape(shape, radius),
                         withOpacity(Theme::plainBlack.resolve(Appearance::light), shadow.opacity));
    }
    // The deviation is converted to work pixels: 11 for a floating shadow becomes 5.5 at a scale
    // of 0.5.
    QImage blurred = gaussianBlurred(image, sigmaOf(shadow.blur) * scale);
    // With the work scale as its pixel ratio the image keeps its logical size, so 61 pixels at 0.5
    // count as 122.
    blurred.setDevicePixelRatio(scale);
    return blurred;
}

namespace {

// How far one side of a surface reaches into its shadow's middle: the corner and the blur
// beyond it, in logical pixels, with a work pixel to spare for rounding.
double shadowCornerSpan(double radius, bool floating, double devicePixelRatio) {
    const double scale = devicePixelRatio * shadowWorkScale;
    const double blurSpan = std::ceil(3 * sigmaOf(glassShadow(floating).blur) * scale) + 3;
    // For a resting surface of radius 18 at a scale of 1 this is 18 + (9 + 3) + 2 = 32, so a core
    // side needs at least 64.
    return radius + blurSpan / scale + 2 / scale;
}

// The side of the core for one dimension: shorter by whole work pixels, never below `least`.
double coreSide(double side, double least, double scale) {
    if (side <= least) {
        return side;
    }
    // Only whole work pixels are taken off, so the far edge keeps its position within a pixel and
    // is smoothed as in the full shadow. With a least side of 64 and a scale of 1, 400.5 loses 336
    // and becomes 64.5.
    return side - std::floor((side - least) * scale) / scale;
}

} // namespace

QSizeF glassShadowCoreSize(const QSizeF& size, double radius, bool floating,
                           double devicePixelRatio) {
    const double scale = devicePixelRatio * shadowWorkScale;
    // The radius counts for at most half the shorter side: 30 on a surface of 200 by 40 becomes
    // 20. The size must not be negative, as the clamp needs an upper bound of at least zero.
    const double corner = std::clamp(radius, 0.0, std::min(size.width(), size.height()) / 2);
    const double least = 2 * shadowCornerSpan(corner, floating, devicePixelRatio);
    return {coreSide(size.width(), least, scale), coreSide(size.height(), least, scale)};
}

QImage stretchedGlassShadow(const QImage& core, const QSizeF& coreSize, const QSizeF& size,
                            double devicePixelRatio) {
    const double scale = devicePixelRatio * shadowWorkScale;
    // The difference is a whole number of work pixels but for floating-point error, so it is
    // rounded; truncation could turn 335.999 into 335.
    const int extraX = static_cast<int>(std::lround((size.width() - coreSize.width()) * scale));
    const int extraY = static_cast<int>(std::lround((size.height() - coreSize.height()) * scale));
    if (extraX <= 0 && extraY <= 0) {
        return core;
    }
    // The loop below reads and writes pixels as 32-bit QRgb values, which this format guarantees.
    const QImage source = core.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage stretched(source.width() + std::max(0, extraX), source.height() + std::max(0, extraY),
                     QImage::Format_ARGB32_Premultiplied);
    const int middleX = source.width() / 2;
    const int middleY = source.height() / 2;
    const auto sourceIndex = [](int at, int middle, int extra) {
        // With 10 source rows, a middle of 5 and 3 extra, rows 0 to 4 map to themselves, 5 to 8
        // all to row 5, and 9 to 12 to rows 6 to 9.
        return at < middle ? at : (at < middle + extra ? middle : at - extra);
    };
    for (int y = 0; y < stretched.height(); ++y) {
        const auto* from = reinterpret_cast<const QRgb*>(
            source.constScanLine(sourceIndex(y, middleY, std::max(0, extraY))));
        auto* to = reinterpret_cast<QRgb*>(stretched.scanLine(y));
        const int extra = std::max(0, extraX);
        // Columns follow the same rule as rows: the left half, the middle pixel repeated, then the
        // right half. Together they fill the row, which matters because a new QImage starts
        // uninitialised.
        std::copy(from, from + middleX, to);
        std::fill(to + middleX, to + middleX + extra, from[middleX]);
        std::copy(from + middleX, from + source.width(), to + middleX + extra);
    }
    stretched.setDevicePixelRatio(scale);
    return stretched;
}

QImage glassShadowImage(const QSizeF& size, double radius, bool floating, double devicePixelRatio) {
    // Each call blurs again. GlassShadowLayer runs the steps itself and keeps the core and the
    // stretched image between paints.
    const QSizeF core = glassShadowCoreSize(size, radius, floating, devicePixelRatio);
    return stretchedGlassShadow(blurredGlassShadow(core, radius, floating, devicePixelRatio), core,
                                size, devicePixelRatio);
}

namespace {

QLinearGradient sheenOf(const QRectF& shape, Appearance appearance) {
    // The sheen fades out a little before the middle of the surface.
    QLinearGradient sheen(QPointF(shape.center().x(), shape.top()),
                          QPointF(shape.center().x(), shape.top() + shape.height() * 0.45));
    QColor sheenColour = Theme::sheen.resolve(appearance);
    sheen.setColorAt(0, sheenColour);
    sheenColour.setAlpha(0);
    // Beyond the last stop the gradient goes on with this transparent colour, so filling the whole
    // shape leaves its lower part unchanged.
    sheen.setColorAt(1, sheenColour);
    return sheen;
}

QLinearGradient rimOf(const QRectF& shape, Appearance appearance) {
    QLinearGradient rim(shape.topLeft(), shape.bottomLeft());
    rim.setColorAt(0, Theme::rimLight.resolve(appearance));
    rim.setColorAt(1, Theme::rimFade.resolve(appearance));
    return rim;
}

// Paints `paint` once per band of the rows of `shape` that meet `exposed`, clipped to the band.
template <typename Paint>
void inBands(QPainter& painter, const QRectF& shape, double radius, const QRectF& exposed,
             const Paint& paint) {
    for (const detail::ShapeBand& band :
         detail::shapeBands(shape, radius, exposed, detail::deviceRowsPerRow(painter))) {
        // Clips intersect, so each band's clip must be undone before the next one, or separate
        // bands would leave nothing to paint.
        painter.save();
        painter.setClipRect(band.rows, Qt::IntersectClip);
        paint(band);
        painter.restore();
    }
}

} // namespace

void paintGlassBackground(QPainter& painter, const QRectF& shape, const GlassLook& look,
                          Appearance appearance, const QImage& material,
                          const QRectF& materialSource, const QRectF& exposed) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath path = roundedShape(shape, look.radius);
    const QColor fill = look.fill.resolve(appearance);
    const QLinearGradient sheen = sheenOf(shape, appearance);
    // Must match the end of the gradient in sheenOf; a smaller value here would drop the sheen
    // from straight bands it still reaches.
    const double sheenEnd = shape.top() + shape.height() * 0.45;
    inBands(painter, shape, look.radius, exposed, [&](const detail::ShapeBand& band) {
        if (band.straight) {
            // Between the corners the shape is its rectangle: plain fills, no path.
            const QRectF rows(shape.left(), band.rows.top(), shape.width(), band.rows.height());
            if (!material.isNull()) {
                // The image is mapped to the whole shape and the band's clip picks the rows, so
                // its scale and position are the same in every band.
                painter.drawImage(shape, material, materialSource);
            }
            painter.fillRect(rows, fill);
            if (rows.top() < sheenEnd) {
                painter.fillRect(rows, sheen);
            }
            return;
        }
        if (!material.isNull()) {
            painter.save();
            // The image is cut to the rounded corners by a clip, which is lifted again before the
            // fills, as these follow the path themselves.
            painter.setClipPath(path, Qt::IntersectClip);
            painter.drawImage(shape, material, materialSource);
            painter.restore();
        }
        painter.fillPath(path, fill);
        painter.fillPath(path, sheen);
    });
    painter.restore();
}

void paintGlassRim(QPainter& painter, const QRectF& shape, double radius, Appearance appearance,
                   const QRectF& exposed) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // The gradient spans the whole shape, so strips and strokes have the same colour at the same
    // height.
    const QBrush rim(rimOf(shape, appearance));
    const QColor outline = Theme::glassOutline.resolve(appearance);
    // The rim lies wholly inside the edge: the shape inset by half its width, then stroked.
    const double inset = rimWidth / 2;
    // With a radius of 18 the path lies 0.5 inside with a radius of 17.5, and its stroke covers
    // the first pixel inside the edge. The lower bound keeps a square shape's radius from going
    // negative.
    const QPainterPath rimPath =
        roundedShape(shape.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset));
    // The outline straddles the edge.
    const QPainterPath outlinePath = roundedShape(shape, radius);
    inBands(painter, shape, radius, exposed, [&](const detail::ShapeBand& band) {
        if (band.straight) {
            // Between the corners only the two upright edges show: thin rectangles.
            const double top = band.rows.top();
            const double height = band.rows.height();
            // These strips cover what the strokes below would: the rim from the edge to 1 inside,
            // the outline 0.25 to either side of the edge.
            painter.fillRect(QRectF(shape.left(), top, rimWidth, height), rim);
            painter.fillRect(QRectF(shape.right() - rimWidth, top, rimWidth, height), rim);
            const double half = outlineWidth / 2;
            painter.fillRect(QRectF(shape.left() - half, top, outlineWidth, height), outline);
            painter.fillRect(QRectF(shape.right() - half, top, outlineWidth, height), outline);
            return;
        }
        painter.setPen(QPen(rim, rimWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPath(rimPath);
        // The outline goes over the rim here as in the straight bands; a different order would
        // show where they meet.
        painter.setPen(QPen(outline, outlineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.drawPath(outlinePath);
    });
    painter.restore();
}

} // namespace orvane::design
