// A tall surface is painted in bands of rows, only where exposed, and its shadow is stretched
// from a small blur: the pixels must be those of painting and blurring it whole.
#include "OrvaneApp/Design/GlassPainter.hpp"
#include "OrvaneApp/Design/Shapes.hpp"
#include "Support/ImageDifference.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace orvane::design {
namespace {

using testing::largestChannelDifference;

// A frosted material: soft, as a blurred copy of the backdrop is. (Where a scaled image is
// clipped, Qt may pick its source pixels a fraction apart, which only sharp edges would show.)
QImage frosted() {
    QImage material(40, 120, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < material.height(); ++y) {
        for (int x = 0; x < material.width(); ++x) {
            material.setPixel(x, y, qRgb(60 + y, 120 + x, 200 - y / 2));
        }
    }
    return material;
}

struct Exposure {
    double ratio;
    QRect exposed; // in logical pixels; null: all of it
};

// The glass of a tall surface at (10.5, 7) painted on an image of the window's colour, exposed
// as `exposure` says and clipped to that rectangle as a widget's paint would be.
QImage paintedTallGlass(const Exposure& exposure, const QImage& material) {
    const QSize logical(260, 900);
    QImage image(logical * exposure.ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(exposure.ratio);
    image.fill(QColor(40, 60, 90));
    QPainter painter(&image);
    const QRect exposed =
        exposure.exposed.isNull() ? QRect(QPoint(0, 0), logical) : exposure.exposed;
    painter.setClipRect(exposed);
    const QRectF shape(10.5, 7, 230, 880);
    const GlassLook look{18, Theme::glass, false};
    paintGlassBackground(painter, shape, look, Appearance::light, material,
                         QRectF(0, 0, material.width(), material.height()), QRectF(exposed));
    paintGlassRim(painter, shape, look.radius, Appearance::dark, QRectF(exposed));
    return image;
}

TEST(TallGlass, ExposedRowsArePaintedAsThoughTheWholeSurfaceWere) {
    const QImage material = frosted();
    const std::vector<Exposure> exposures{
        {1, QRect(0, 0, 260, 40)},    // the top corners only
        {1, QRect(0, 100, 260, 500)}, // straight rows, many bands
        {1, QRect(30, 63, 90, 129)},  // a part of the width, bands cut anywhere
        {1, QRect(0, 850, 260, 50)},  // the bottom corners and past the end
        {2, QRect(0, 0, 260, 900)},   // a high-density screen, whole
        {2, QRect(5, 17, 200, 301)},
        {1.5, QRect(0, 90, 260, 400)}, // a scale whose bands would not meet on device rows
    };
    for (const Exposure& exposure : exposures) {
        const QImage whole = paintedTallGlass({exposure.ratio, {}}, material);
        const QImage part = paintedTallGlass(exposure, material);
        QImage expected = whole;
        expected.setDevicePixelRatio(1);
        {
            // Outside the exposed rows nothing is painted.
            QImage untouched(whole.size(), QImage::Format_ARGB32_Premultiplied);
            untouched.fill(QColor(40, 60, 90));
            QPainter painter(&expected);
            painter.setClipRegion(QRegion(expected.rect()) -
                                  QRegion(QRect(exposure.exposed.topLeft() * exposure.ratio,
                                                exposure.exposed.size() * exposure.ratio)));
            painter.drawImage(0, 0, untouched);
        }
        QImage got = part;
        got.setDevicePixelRatio(1);
        EXPECT_EQ(largestChannelDifference(got, expected), 0)
            << "ratio " << exposure.ratio << ", exposed " << exposure.exposed.y() << "+"
            << exposure.exposed.height();
    }
}

TEST(TallGlass, StraightEdgesMatchTheRoundedOutlineStroked) {
    // Between the corners the fills and edges are thin rectangles; the look they stand for is
    // the rounded shape filled and its outlines stroked whole.
    const QRectF shape(20.5, 10, 250, 380);
    const double radius = 18;
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        QImage banded(300, 400, QImage::Format_ARGB32_Premultiplied);
        banded.fill(QColor(40, 60, 90));
        QImage whole = banded;
        {
            QPainter painter(&banded);
            paintGlassBackground(painter, shape, {radius, Theme::glass, false}, appearance);
            paintGlassRim(painter, shape, radius, appearance);
        }
        {
            QPainter painter(&whole);
            painter.setRenderHint(QPainter::Antialiasing);
            const QPainterPath outline = roundedShape(shape, radius);
            painter.fillPath(outline, Theme::glass.resolve(appearance));
            QLinearGradient sheen(QPointF(shape.center().x(), shape.top()),
                                  QPointF(shape.center().x(), shape.top() + shape.height() * 0.45));
            QColor sheenColour = Theme::sheen.resolve(appearance);
            sheen.setColorAt(0, sheenColour);
            sheenColour.setAlpha(0);
            sheen.setColorAt(1, sheenColour);
            painter.fillPath(outline, sheen);
            QLinearGradient rim(shape.topLeft(), shape.bottomLeft());
            rim.setColorAt(0, Theme::rimLight.resolve(appearance));
            rim.setColorAt(1, Theme::rimFade.resolve(appearance));
            painter.setPen(QPen(QBrush(rim), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            painter.drawPath(roundedShape(shape.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
            painter.setPen(QPen(Theme::glassOutline.resolve(appearance), 0.5, Qt::SolidLine,
                                Qt::FlatCap, Qt::MiterJoin));
            painter.drawPath(outline);
        }
        EXPECT_LE(largestChannelDifference(banded, whole), 2);
    }
}

struct ShadowCase {
    QSizeF size;
    double radius;
    bool floating;
    double ratio;
};

TEST(TallGlass, AStretchedShadowEqualsTheShadowBlurredWhole) {
    const std::vector<ShadowCase> cases{
        {{1080, 4427}, 18, false, 1}, {{1080, 4428}, 18, false, 1},   {{300, 90}, 18, true, 1},
        {{640, 75}, 18, false, 1},    {{120, 2000}, 22, true, 2},     {{217.5, 333}, 0, false, 1},
        {{60, 40}, 18, true, 1},      {{500.25, 610}, 18, true, 1.5},
    };
    for (const ShadowCase& shadow : cases) {
        const QImage stretched =
            glassShadowImage(shadow.size, shadow.radius, shadow.floating, shadow.ratio);
        const QImage whole =
            blurredGlassShadow(shadow.size, shadow.radius, shadow.floating, shadow.ratio);
        ASSERT_EQ(stretched.size(), whole.size())
            << shadow.size.width() << "x" << shadow.size.height();
        EXPECT_EQ(stretched.devicePixelRatio(), whole.devicePixelRatio());
        EXPECT_LE(largestChannelDifference(stretched, whole), 1)
            << shadow.size.width() << "x" << shadow.size.height() << " at " << shadow.ratio;
    }
}

TEST(TallGlass, ANewHeightNeedsNoNewBlur) {
    const QSizeF core = glassShadowCoreSize({1080, 4427}, 18, false, 1);
    EXPECT_LT(core.height(), 200);
    EXPECT_LT(core.width(), 200);
    for (const double height : {3000.0, 4427.0, 5012.0}) {
        EXPECT_EQ(glassShadowCoreSize({1080, height}, 18, false, 1).width(), core.width());
    }
    // Heights that differ by whole blur pixels share one core.
    EXPECT_EQ(glassShadowCoreSize({1080, 4427}, 18, false, 1),
              glassShadowCoreSize({1080, 4431}, 18, false, 1));
    EXPECT_EQ(glassShadowCoreSize({50, 40}, 18, true, 1), QSizeF(50, 40))
        << "a surface too small to stretch is blurred whole";
}

} // namespace
} // namespace orvane::design
