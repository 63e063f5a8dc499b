// What a repaint of glass on a backdrop copies instead of painting again (the backdrop as
// painted, its frosted material scaled up, and only the part of a shadow its surface leaves
// visible) must give the very pixels of painting everything afresh, whatever changed since the last
// paint.
#include "OrvaneApp/Design/GlassSurface.hpp"
#include "OrvaneApp/Design/WindowBackdrop.hpp"
#include "Support/ImageDifference.hpp"

#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>

namespace orvane::design {
namespace {

using testing::largestChannelDifference;

QImage blank(const QSize& size, double ratio) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

// The backdrop painted afresh, as it would be with nothing kept from an earlier paint.
QImage freshBackdrop(WindowBackdrop& backdrop, double ratio) {
    QImage image = blank(backdrop.size(), ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    WindowBackdrop::paint(painter, backdrop.size(), appearance(backdrop), backdrop.glowColour());
    return image;
}

// The backdrop's frosted copy scaled up afresh, as glass would draw it.
QImage freshMaterial(WindowBackdrop& backdrop, double ratio) {
    QImage image = blank(backdrop.size(), ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double scale = WindowBackdrop::frostedScale;
    painter.drawImage(QRectF(backdrop.rect()), backdrop.frostedCopy(),
                      QRectF(0, 0, backdrop.width() * scale, backdrop.height() * scale));
    return image;
}

QImage rendered(QWidget& widget, double ratio) {
    QImage image = blank(widget.size(), ratio);
    widget.render(&image);
    return image;
}

TEST(GlassRepaint, TheBackdropRepaintsAsPaintedAfreshAfterEveryChange) {
    struct Change {
        const char* name;
        std::function<void(WindowBackdrop&)> apply;
    };
    const std::vector<Change> changes{
        {"nothing", [](WindowBackdrop&) {}},
        {"dark", [](WindowBackdrop& b) { b.setPalette(paletteFor(Appearance::dark)); }},
        {"light again", [](WindowBackdrop& b) { b.setPalette(paletteFor(Appearance::light)); }},
        {"smaller", [](WindowBackdrop& b) { b.resize(430, 290); }},
        {"mid-fade",
         [](WindowBackdrop& b) {
             b.setState(Theme::bad);
             b.glowFade().setCurrentTime(500);
         }},
        {"faded", [](WindowBackdrop& b) { b.glowFade().setCurrentTime(1200); }},
        {"larger", [](WindowBackdrop& b) { b.resize(700, 520); }},
    };
    for (const double ratio : {1.0, 2.0, 3.0}) {
        WindowBackdrop backdrop(Theme::good);
        backdrop.setPalette(paletteFor(Appearance::light));
        backdrop.resize(600, 400);
        for (const Change& change : changes) {
            change.apply(backdrop);
            // Twice: the second paint comes from what the first kept.
            for (int paint = 0; paint < 2; ++paint) {
                EXPECT_EQ(largestChannelDifference(rendered(backdrop, ratio),
                                                   freshBackdrop(backdrop, ratio)),
                          0)
                    << "ratio " << ratio << ", after " << change.name << ", paint " << paint;
                EXPECT_EQ(largestChannelDifference(backdrop.frostedMaterial(ratio),
                                                   freshMaterial(backdrop, ratio)),
                          0)
                    << "material, ratio " << ratio << ", after " << change.name << ", paint "
                    << paint;
            }
        }
    }
}

// A closed window stays hidden while the application lives on: its backdrop keeps no
// window-size copy meanwhile, and makes them again once shown.
TEST(GlassRepaint, AHiddenBackdropLetsGoOfItsWindowSizeCopies) {
    WindowBackdrop backdrop(Theme::good);
    backdrop.resize(600, 400);
    backdrop.show();
    const qint64 kept = backdrop.frostedMaterial(1).cacheKey();
    EXPECT_EQ(backdrop.frostedMaterial(1).cacheKey(), kept);

    backdrop.hide();
    backdrop.show();

    EXPECT_NE(backdrop.frostedMaterial(1).cacheKey(), kept);
    EXPECT_EQ(largestChannelDifference(backdrop.frostedMaterial(1), freshMaterial(backdrop, 1)), 0);
}

// A window of glass: a tall resting surface and a floating one, each with its shadow.
struct GlassScene {
    explicit GlassScene(std::unique_ptr<QWidget> root) : window(std::move(root)) {
        window->resize(520, 760);
        tall = new GlassSurface(18, Theme::glass, false, window.get());
        tall->setGeometry(40, 30, 300, 660);
        floating = new GlassSurface(22, Theme::glassStrong, true, window.get());
        floating->setGeometry(300, 120, 180, 140);
    }

    // The window painted afresh: its background, then each surface's whole shadow and the
    // surface itself over it.
    QImage fresh(double ratio) {
        QImage image = blank(window->size(), ratio);
        QPainter painter(&image);
        if (auto* backdrop = qobject_cast<WindowBackdrop*>(window.get())) {
            painter.setRenderHint(QPainter::Antialiasing);
            WindowBackdrop::paint(painter, backdrop->size(), appearance(*backdrop),
                                  backdrop->glowColour());
            painter.setRenderHint(QPainter::Antialiasing, false);
        } else {
            painter.fillRect(window->rect(), window->palette().window());
        }
        for (GlassSurface* surface : {tall, floating}) {
            const QWidget* layer = surface->shadowLayer();
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(QRectF(layer->geometry()),
                              glassShadowImage(QSizeF(surface->size()), surface->look().radius,
                                               surface->look().floating, shadowRatio()));
            painter.restore();
            surface->render(&painter, surface->pos(), QRegion(), QWidget::DrawChildren);
        }
        return image;
    }

    // A shadow is made for the screen's ratio, whatever the ratio it is painted at.
    double shadowRatio() const { return window->devicePixelRatioF(); }

    std::unique_ptr<QWidget> window;
    GlassSurface* tall;
    GlassSurface* floating;
};

TEST(GlassRepaint, AShadowShowsAsThoughPaintedWholeUnderItsSurface) {
    struct Case {
        const char* name;
        bool onBackdrop;
        Appearance appearance;
        bool throughAnEffect;
    };
    const std::vector<Case> cases{
        {"backdrop, light", true, Appearance::light, false},
        {"backdrop, dark", true, Appearance::dark, false},
        {"backdrop, surface through an effect", true, Appearance::light, true},
        {"no backdrop: translucent glass", false, Appearance::light, false},
        {"no backdrop, dark", false, Appearance::dark, false},
    };
    for (const Case& c : cases) {
        for (const double ratio : {1.0, 2.0, 1.5}) {
            GlassScene scene(c.onBackdrop ? std::make_unique<WindowBackdrop>(Theme::good)
                                          : std::make_unique<QWidget>());
            scene.window->setPalette(paletteFor(c.appearance));
            if (c.throughAnEffect) {
                auto* effect = new QGraphicsOpacityEffect(scene.tall);
                effect->setOpacity(0.6);
                scene.tall->setGraphicsEffect(effect);
            }
            scene.window->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(scene.window.get()));
            if (c.throughAnEffect) {
                // An effect may make its surface translucent, so the whole shadow must be
                // painted under it, as it is under glass with no backdrop.
                GlassScene plain(std::make_unique<QWidget>());
                plain.window->setPalette(paletteFor(c.appearance));
                plain.window->show();
                ASSERT_TRUE(QTest::qWaitForWindowExposed(plain.window.get()));
                EXPECT_EQ(largestChannelDifference(rendered(*scene.tall->shadowLayer(), ratio),
                                                   rendered(*plain.tall->shadowLayer(), ratio)),
                          0)
                    << c.name << ", ratio " << ratio;
                continue;
            }
            const QImage shown = rendered(*scene.window, ratio);
            const QImage fresh = scene.fresh(ratio);
            const int difference = largestChannelDifference(shown, fresh);
            EXPECT_EQ(difference, 0) << c.name << ", ratio " << ratio;
            if (difference != 0) {
                shown.save(QStringLiteral("/tmp/actual-glass-repaint-shown.png"));
                fresh.save(QStringLiteral("/tmp/actual-glass-repaint-fresh.png"));
            }
        }
    }
}

} // namespace
} // namespace orvane::design
