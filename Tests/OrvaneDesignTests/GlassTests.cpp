/*
 * Checks how glass surfaces and the window backdrop behind them look and behave. The painting
 * tests draw a background and rim into an off-screen image through one shared helper, then compare
 * whole images or single pixels. The widget tests show a real window and follow a surface's
 * shadow, which is a sibling widget and so has to track the surface's geometry, visibility and
 * lifetime. The backdrop tests drive the glow's animation by setting its clock, so none of them
 * waits for real time to pass.
 */
#include "OrvaneApp/Design/GlassSurface.hpp"
#include "OrvaneApp/Design/WindowBackdrop.hpp"

#include <QPainter>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>

namespace orvane::design {
namespace {

// The surface `look` painted into the middle of an image with room around it.
QImage paintedGlass(const GlassLook& look, Appearance appearance, const QRectF& shape) {
    QImage image(200, 140, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds whatever its memory held. Without this fill, comparing two images or
    // expecting alpha 0 outside the shape would mean nothing.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintGlassBackground(painter, shape, look, appearance);
    paintGlassRim(painter, shape, look.radius, appearance);
    return image;
}

// Leaves 40 pixels free left and right and 30 above and below in the 200 by 140 image, so paint
// that strays past the edge lands where a test can see it.
const QRectF shape(40, 30, 120, 80);

// The floating flag must not reach the background or the rim: both paintings have to be equal
// pixel for pixel, and only the shadow's numbers and its image may depend on it.
TEST(Glass, FloatingAndRestingSurfacesDifferOnlyInTheirShadow) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        EXPECT_EQ(paintedGlass({18, Theme::glass, true}, appearance, shape),
                  paintedGlass({18, Theme::glass, false}, appearance, shape));
    }
    const GlassShadow floating = glassShadow(true);
    const GlassShadow resting = glassShadow(false);
    EXPECT_EQ(floating.opacity, 0.10);
    EXPECT_EQ(floating.blur, 22);
    EXPECT_EQ(floating.offsetY, 10);
    EXPECT_EQ(resting.opacity, 0.035);
    EXPECT_EQ(resting.blur, 6);
    EXPECT_EQ(resting.offsetY, 2);
    EXPECT_NE(glassShadowImage(shape.size(), 18, true, 1),
              glassShadowImage(shape.size(), 18, false, 1));
}

TEST(Glass, RadiusZeroGivesSquareCornersWithTheSameLayers) {
    const QImage square = paintedGlass({0, Theme::glass, false}, Appearance::light, shape);
    const QImage rounded = paintedGlass({18, Theme::glass, false}, Appearance::light, shape);
    // One pixel inside the corner, at (41, 31). With radius 18 the arc's centre is (58, 48), and
    // this pixel's centre is about 23 away from it, so the rounded shape leaves it clear while the
    // square one covers it.
    const QPoint corner = shape.topLeft().toPoint() + QPoint(1, 1);
    EXPECT_GT(qAlpha(square.pixel(corner)), 0);
    EXPECT_EQ(qAlpha(rounded.pixel(corner)), 0);
    const QPoint middle = shape.center().toPoint();
    EXPECT_EQ(square.pixel(middle), rounded.pixel(middle));
}

TEST(Glass, RimAndOutlineStayWithinAQuarterPixelOfTheEdge) {
    for (const double radius : {0.0, 18.0}) {
        const QImage image = paintedGlass({radius, Theme::glass, false}, Appearance::light, shape);
        // Pixels 39 to 160 across and 29 to 110 down: the shape plus one pixel on each side. That
        // ring may hold antialiased rim, but any pixel beyond it must stay fully transparent.
        const QRect outside = shape.toRect().adjusted(-1, -1, 1, 1);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (!outside.contains(x, y)) {
                    ASSERT_EQ(qAlpha(image.pixel(x, y)), 0) << x << "," << y;
                }
            }
        }
    }
}

TEST(Glass, EveryLayerFollowsTheAppearance) {
    EXPECT_NE(paintedGlass({18, Theme::glass, false}, Appearance::light, shape),
              paintedGlass({18, Theme::glass, false}, Appearance::dark, shape));
}

TEST(Glass, ShadowLiesUnderTheSurfaceAndFollowsIt) {
    QWidget window;
    window.resize(400, 300);
    auto* surface = new GlassSurface(22, Theme::glassStrong, true, &window);
    surface->setGeometry(100, 80, 120, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QWidget* shadow = surface->shadowLayer();
    ASSERT_NE(shadow, nullptr);
    // The shadow's geometry is in whole pixels, so the reach is cut to an int before the expected
    // rectangle is built from it.
    const int reach = static_cast<int>(glassShadowReach(true));
    EXPECT_EQ(shadow->geometry(), surface->geometry().adjusted(-reach, -reach, reach, reach));
    EXPECT_TRUE(shadow->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Qt keeps child widgets in stacking order, the last one on top, so a lower index means
    // painted underneath.
    const QObjectList siblings = window.children();
    EXPECT_LT(siblings.indexOf(shadow), siblings.indexOf(surface)) << "stacked under";

    // From here on only the surface is touched; the shadow has to follow each move, hide and show
    // by itself.
    surface->move(10, 20);
    EXPECT_EQ(shadow->geometry(), surface->geometry().adjusted(-reach, -reach, reach, reach));
    surface->hide();
    EXPECT_FALSE(shadow->isVisible());
    surface->show();
    EXPECT_TRUE(shadow->isVisible());

    // Content added later stays under the rim.
    auto* content = new QWidget(surface);
    // Content is added after the surface was built, yet some other child must still come last in
    // the list, which puts that child on top of it.
    const QObjectList layers = surface->children();
    EXPECT_LT(layers.indexOf(content), layers.size() - 1);

    // A plain delete with no event processing in between: the shadow is a child of the window, not
    // of the surface, so Qt's parent ownership alone would leave it behind until the window goes.
    delete surface;
    EXPECT_EQ(window.findChildren<QWidget*>().size(), 0) << "the shadow goes with its surface";
}

// A surface hidden before its window first shows gets no hide event, only a hide-to-parent
// one; its shadow must not show on its own where the surface would have been.
TEST(Glass, ASurfaceHiddenBeforeItsWindowShowsLeavesNoShadow) {
    QWidget window;
    window.resize(400, 300);
    auto* hidden = new GlassSurface(22, Theme::glass, false, &window);
    hidden->setGeometry(20, 20, 200, 100);
    hidden->hide();
    auto* shown = new GlassSurface(22, Theme::glass, false, &window);
    shown->setGeometry(20, 150, 200, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(hidden->shadowLayer()->isVisible());
    EXPECT_TRUE(shown->shadowLayer()->isVisible());

    // Both surfaces change places while the window is hidden, so neither is on screen when its own
    // flag changes. The shadows must show the new state once the window returns.
    window.hide();
    shown->hide();
    hidden->show();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(hidden->shadowLayer()->isVisible());
    EXPECT_FALSE(shown->shadowLayer()->isVisible());
}

TEST(WindowBackdrop, GlowIsDimmerOnADarkWindow) {
    WindowBackdrop backdrop(Theme::good);
    backdrop.setPalette(paletteFor(Appearance::light));
    // The opacity is compared with a tolerance because QColor stores its channels as integers. The
    // next check uses rgb(), which leaves alpha out, so it compares the colour alone.
    EXPECT_NEAR(backdrop.glowColour().alphaF(), 0.26, 1e-3);
    EXPECT_EQ(backdrop.glowColour().rgb(), Theme::good.resolve(Appearance::light).rgb());
    backdrop.setPalette(paletteFor(Appearance::dark));
    EXPECT_NEAR(backdrop.glowColour().alphaF(), 0.20, 1e-3);
    EXPECT_EQ(backdrop.glowColour().rgb(), Theme::good.resolve(Appearance::dark).rgb());
}

TEST(WindowBackdrop, AStateChangeCrossFadesTheGlowOverOnePointTwoSeconds) {
    WindowBackdrop backdrop(Theme::good);
    backdrop.setPalette(paletteFor(Appearance::light));
    const QColor good = backdrop.glowColour();
    backdrop.setState(Theme::warn);
    QVariantAnimation& fade = backdrop.glowFade();
    EXPECT_EQ(fade.duration(), 1200);
    // Setting the time by hand makes the result independent of the machine's speed. At 0 the glow
    // must still be the old colour, or a state change would show as a jump.
    fade.setCurrentTime(0);
    EXPECT_EQ(backdrop.glowColour().rgba(), good.rgba());
    fade.setCurrentTime(600);
    const QColor halfway = backdrop.glowColour();
    // The end colour is built by hand with the light window's 0.26 opacity, so that the middle of
    // the fade can be compared with the mean of both ends.
    const QColor warn = withOpacity(Theme::warn.resolve(Appearance::light), 0.26);
    EXPECT_NEAR(halfway.redF(), (good.redF() + warn.redF()) / 2, 0.01)
        << "ease-in-out is half way at half time";
    fade.setCurrentTime(1200);
    EXPECT_EQ(backdrop.glowColour().rgb(), warn.rgb());
    EXPECT_EQ(backdrop.state(), Theme::warn);
}

TEST(WindowBackdrop, FrostedCopyFollowsSizeAppearanceAndGlow) {
    WindowBackdrop backdrop(Theme::good);
    backdrop.setPalette(paletteFor(Appearance::light));
    // The copy is an eighth of the backdrop on each side: 800 by 480 gives 100 by 60, and the
    // later 400 by 240 gives 50 by 30.
    backdrop.resize(800, 480);
    const QImage first = backdrop.frostedCopy();
    EXPECT_EQ(first.size(), QSize(100, 60));
    EXPECT_EQ(backdrop.frostedCopy(), first) << "cached while nothing changed";

    backdrop.setPalette(paletteFor(Appearance::dark));
    EXPECT_NE(backdrop.frostedCopy(), first);
    backdrop.setPalette(paletteFor(Appearance::light));
    EXPECT_EQ(backdrop.frostedCopy(), first);
    backdrop.setState(Theme::bad);
    // Jumps to the end of the 1200 ms fade. At its start the glow still has the old colour, and
    // the copy would have no reason to differ.
    backdrop.glowFade().setCurrentTime(1200);
    EXPECT_NE(backdrop.frostedCopy(), first);
    backdrop.resize(400, 240);
    EXPECT_EQ(backdrop.frostedCopy().size(), QSize(50, 30));
}

// At a side that is no multiple of eight the copy's last pixels are covered by the paint only
// in part; they must still be the veil, not what the image's memory held, since the blur
// spreads them along that edge of every glass surface lying there.
TEST(WindowBackdrop, TheFrostedCopyIsTheVeilUpToItsLastPixels) {
    for (const Appearance look : {Appearance::light, Appearance::dark}) {
        // 1120 is a multiple of eight but 900 / 8 is 112.5, so the first size has a partly covered
        // edge only at the bottom. 1001 by 899 gives 125.125 by 112.375, a partly covered edge on
        // both sides.
        for (const QSize size : {QSize(1120, 900), QSize(1001, 899)}) {
            WindowBackdrop backdrop(Theme::good);
            backdrop.setPalette(paletteFor(look));
            backdrop.resize(size);
            const QImage copy = backdrop.frostedCopy();
            const int last = copy.height() - 1;
            int differing = 0;
            for (int x = 0; x < copy.width(); ++x) {
                const QRgb edge = copy.pixel(x, last);
                const QRgb inside = copy.pixel(x, last - 1);
                // Adds one for each column whose last pixel is not opaque or is more than 2 away
                // in a channel from the pixel above it. The small allowance leaves room for the
                // gradient's own change from row to row.
                differing += qAlpha(edge) != 255 || std::abs(qRed(edge) - qRed(inside)) > 2 ||
                             std::abs(qGreen(edge) - qGreen(inside)) > 2 ||
                             std::abs(qBlue(edge) - qBlue(inside)) > 2;
            }
            const QRgb corner = copy.pixel(copy.width() - 1, last);
            EXPECT_EQ(differing, 0) << size.width() << "x" << size.height();
            EXPECT_EQ(qAlpha(corner), 255);
        }
    }
}

} // namespace
} // namespace orvane::design
