// What a repaint of glass on a backdrop copies instead of painting again (the backdrop as
// painted) must give the very pixels of painting everything afresh, whatever changed since the
// last paint.
#include "OrvaneApp/Design/WindowBackdrop.hpp"

#include <QPainter>
#include <functional>
#include <gtest/gtest.h>

namespace orvane::design {
namespace {

// The largest difference of any channel between two images of one size (-1 when the sizes
// differ).
int largestChannelDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return -1;
    }
    const QImage left = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int largest = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto* l = reinterpret_cast<const QRgb*>(left.constScanLine(y));
        const auto* r = reinterpret_cast<const QRgb*>(right.constScanLine(y));
        for (int x = 0; x < left.width(); ++x) {
            largest = std::max(
                {largest, std::abs(qRed(l[x]) - qRed(r[x])), std::abs(qGreen(l[x]) - qGreen(r[x])),
                 std::abs(qBlue(l[x]) - qBlue(r[x])), std::abs(qAlpha(l[x]) - qAlpha(r[x]))});
        }
    }
    return largest;
}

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
            }
        }
    }
}

} // namespace
} // namespace orvane::design
