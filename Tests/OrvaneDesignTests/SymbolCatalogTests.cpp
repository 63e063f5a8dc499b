/*
 * Walks the icon catalogue entry by entry and checks that each symbol is listed once, leads to a
 * file on disk and draws in the colour asked for. The path is checked before the drawing, so a
 * missing icon is reported with the path that was tried. A second test asks for names the
 * catalogue must refuse.
 */
#include "OrvaneApp/Design/SymbolCatalog.hpp"

#include <QFileInfo>
#include <QSet>
#include <gtest/gtest.h>
#include <stdexcept>

namespace orvane::design {
namespace {

// Every entry names an icon of the installed theme (adwaita-icon-theme) that renders a shape.
TEST(SymbolCatalog, EveryEntryRendersAnInstalledIcon) {
    QSet<QString> seen;
    for (const auto& entry : SymbolCatalog::entries()) {
        const QString symbol = QLatin1String(entry.symbol);
        EXPECT_FALSE(seen.contains(symbol)) << entry.symbol << " is listed twice";
        seen.insert(symbol);
        const QString path = SymbolCatalog::iconPath(symbol);
        ASSERT_TRUE(QFileInfo(path).isFile()) << entry.symbol << ": " << path.toStdString();

        const QImage image =
            SymbolCatalog::image(symbol, QSize(16, 16), 2, QColor(0x12, 0x34, 0x56));
        // 16 logical pixels at ratio 2 give 32 device pixels a side.
        ASSERT_EQ(image.size(), QSize(32, 32));
        int covered = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Only opaque pixels are compared, since a partly transparent edge pixel may not
                // give back the exact colour.
                if (pixel.alpha() == 255) {
                    ++covered;
                    // Recoloured: the shape takes the colour given, whatever the file says.
                    EXPECT_EQ(pixel.rgb() & 0xFFFFFFu, 0x123456u) << entry.symbol;
                }
            }
        }
        EXPECT_GT(covered, 10) << entry.symbol << " drew nothing";
    }
}

TEST(SymbolCatalog, AnUnknownSymbolIsAFaultNotABlank) {
    EXPECT_THROW(SymbolCatalog::iconPath(u"no.such.symbol"), std::out_of_range);
    EXPECT_THROW(SymbolCatalog::image(u"", QSize(16, 16), 1, Qt::black), std::out_of_range);
}

} // namespace
} // namespace orvane::design
