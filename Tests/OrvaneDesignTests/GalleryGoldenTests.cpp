#include "OrvaneApp/Screens/ScreenCatalog.hpp"

#include <QDir>
#include <QImage>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <string>

namespace orvane::screens {
namespace {

// The design system's renders must match their goldens pixel for pixel: a change to a
// component fails here until its goldens are written again on purpose (`bash scripts/screens
// --goldens`).
TEST(GalleryGoldens, RendersMatchTheirGoldensExactly) {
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
                if (actual == expected.convertToFormat(QImage::Format_ARGB32)) {
                    continue;
                }
                const QString written = QDir::temp().filePath(QStringLiteral("actual-") + name);
                actual.save(written, "PNG");
                ADD_FAILURE() << name.toStdString() << " differs from its golden; the render is in "
                              << written.toStdString();
            }
        }
    }
    EXPECT_GT(compared, 0);
}

} // namespace
} // namespace orvane::screens
