#include "OrvaneApp/Screens/ScreenCatalog.hpp"

#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

namespace orvane::screens {
namespace {

// The largest difference of one colour channel between two images of one size (-1 when the
// sizes differ).
int largestChannelDifference(const QImage& actual, const QImage& expected) {
    if (actual.size() != expected.size()) {
        return -1;
    }
    int largest = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            largest = std::max(
                {largest, std::abs(qRed(a[x]) - qRed(e[x])), std::abs(qGreen(a[x]) - qGreen(e[x])),
                 std::abs(qBlue(a[x]) - qBlue(e[x])), std::abs(qAlpha(a[x]) - qAlpha(e[x]))});
        }
    }
    return largest;
}

// Blurs and blended gradients round the last bit differently with and without optimisation,
// so the release build may differ from the goldens (drawn by the sanitizer build) by this
// much in a channel; any change of a component's look moves channels far more.
constexpr int roundingTolerance = 2;

// The design system's renders must match their goldens up to rounding: a change to a
// component fails here until its goldens are written again on purpose (`bash scripts/screens
// --goldens`).
TEST(GalleryGoldens, RendersMatchTheirGoldens) {
    const QDir goldens(QStringLiteral(KESTRIN_GOLDENS_DIR));
    int compared = 0;
    for (const ScreenRender& render : screenRenders()) {
        if (!render.golden) {
            continue;
        }
        for (const auto appearance : {design::Appearance::light, design::Appearance::dark}) {
            for (const double scale : render.scales) {
                const QString name = renderFileName(render, appearance, scale);
                const QImage expected(goldens.filePath(name));
                ASSERT_FALSE(expected.isNull()) << "no golden " << name.toStdString();
                const QImage actual = renderScreen(render, appearance, scale);
                ++compared;
                const int difference = largestChannelDifference(
                    actual, expected.convertToFormat(QImage::Format_ARGB32));
                if (difference >= 0 && difference <= roundingTolerance) {
                    continue;
                }
                const QString written = QDir::temp().filePath(QStringLiteral("actual-") + name);
                actual.save(written, "PNG");
                ADD_FAILURE() << name.toStdString() << " differs from its golden; the render is in "
                              << written.toStdString() << " (a channel differs by " << difference
                              << ")";
            }
        }
    }
    EXPECT_GT(compared, 0);
}

} // namespace
} // namespace orvane::screens
