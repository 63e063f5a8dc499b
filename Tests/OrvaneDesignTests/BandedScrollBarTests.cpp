// A page's scroll bar is painted band by band, on tiles, to keep each fill short: its pixels
// must be those the application's style paints whole, in every state and at every scale.
#include "OrvaneApp/Design/Internal/BandedScrollBarStyle.hpp"
#include "OrvaneApp/Design/Internal/ShapeBands.hpp"
#include "OrvaneApp/Design/Page.hpp"
#include "OrvaneApp/Design/Theme.hpp"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QVBoxLayout>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace orvane::design {
namespace {

using detail::BandedScrollBarStyle;

// Where two images of one size first differ, or nothing when they are equal.
std::string firstDifference(const QImage& left, const QImage& right) {
    // Both go to one format first, so that a difference in how the images store their pixels is
    // not taken for a difference in colour.
    const QImage a = left.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = right.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Must come before the loops: they run to the bounds of `a` and would read outside a smaller
    // `b`.
    if (a.size() != b.size()) {
        return "sizes differ";
    }
    // Row by row from the top, so the pixel reported is the leftmost one of the topmost row that
    // differs.
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (a.pixel(x, y) != b.pixel(x, y)) {
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + ": " +
                       QColor::fromRgba(a.pixel(x, y)).name(QColor::HexArgb).toStdString() +
                       " against " +
                       QColor::fromRgba(b.pixel(x, y)).name(QColor::HexArgb).toStdString();
            }
        }
    }
    return {};
}

// One scroll bar to paint. The tables below fill it by position, so a field moved or inserted here
// shifts the meaning of their rows. Heights and positions are in logical pixels; `ratio` is the
// number of device pixels to each of them.
struct BarCase {
    int height;
    double ratio;
    int maximum;
    int pageStep;
    int value;
    Appearance appearance;
    QStyle::SubControl active; // what the pointer is over or presses
    bool sunken;
    QPoint at; // where the bar lies on the painted image
};

// Describes the bar entirely from the case instead of asking a widget, so states such as hovered
// or pressed need no real pointer.
QStyleOptionSlider optionFor(const BarCase& bar) {
    QStyleOptionSlider option;
    // The rectangle stays at the origin; `painted` moves the painter to `bar.at` instead. Adding
    // the position here as well would shift the bar twice.
    option.rect = QRect(0, 0, 14, bar.height);
    option.palette = paletteFor(bar.appearance);
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    // Any active part counts as hovered, so a sunken case with an active part carries both the
    // hover and the pressed state.
    option.state |= bar.active == QStyle::SC_None ? QStyle::State_None : QStyle::State_MouseOver;
    option.state |= bar.sunken ? QStyle::State_Sunken : QStyle::State_None;
    option.orientation = Qt::Vertical;
    option.subControls = QStyle::SC_All;
    option.activeSubControls = bar.active;
    option.minimum = 0;
    option.maximum = bar.maximum;
    option.pageStep = bar.pageStep;
    option.singleStep = 20;
    option.sliderPosition = bar.value;
    option.sliderValue = bar.value;
    return option;
}

// The bar painted by `style` on an image of a backdrop colour, at `bar.at`, clipped to its
// rectangle as a widget's paint is (the style's slider reaches a pixel past it).
QImage painted(const QStyle& style, const BarCase& bar, const QWidget& widget) {
    // The bar is 14 wide, so 16 columns of backdrop remain on its right and 10 rows below it. They
    // are compared too, which would show a painting that strays outside the bar.
    const QSize logical(bar.at.x() + 30, bar.at.y() + bar.height + 10);
    QImage image(logical * bar.ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(bar.ratio);
    // An opaque backdrop, so that translucent or smoothed edges are compared as they blend with
    // what lies beneath.
    image.fill(QColor(40, 60, 90));
    QPainter painter(&image);
    painter.translate(bar.at);
    const QStyleOptionSlider option = optionFor(bar);
    // Set after the translation, since the clip is read in the painter's current coordinates: for
    // a bar at 3,5 it begins at 3,5 of the image.
    painter.setClipRect(option.rect);
    style.drawComplexControl(QStyle::CC_ScrollBar, &option, &painter, &widget);
    return image;
}

TEST(BandedScrollBar, PaintsTheVeryPixelsOfTheStylePaintingItWhole) {
    using SC = QStyle::SubControl;
    // The values include both ends of the range, 0 and 4000 of 4000, and points between. Positions
    // away from the origin matter because tiles must land on the right device pixels: at ratio 2 a
    // bar at 11,7 starts at device pixel 22,14.
    const BarCase cases[] = {
        {1000, 1, 4000, 1000, 1200, Appearance::light, SC::SC_None, false, {3, 5}},
        {1000, 1, 4000, 1000, 1200, Appearance::dark, SC::SC_None, false, {3, 5}},
        {1000, 2, 4000, 1000, 0, Appearance::light, SC::SC_None, false, {0, 0}},
        {1000, 2, 4000, 1000, 4000, Appearance::dark, SC::SC_None, false, {11, 7}},
        {4427, 1, 200000, 1000, 99000, Appearance::light, SC::SC_None, false, {1146, 0}},
        {517, 1, 100, 400, 37, Appearance::light, SC::SC_ScrollBarSlider, false, {2, 63}},
        {517, 2, 100, 400, 37, Appearance::dark, SC::SC_ScrollBarSlider, true, {2, 63}},
        {333, 1, 900, 100, 450, Appearance::light, SC::SC_ScrollBarAddLine, true, {5, 1}},
        {333, 2, 900, 100, 450, Appearance::dark, SC::SC_ScrollBarSubLine, false, {5, 1}},
        {96, 1, 10, 5, 5, Appearance::light, SC::SC_None, false, {0, 0}},
        {65, 3, 10, 5, 5, Appearance::dark, SC::SC_ScrollBarAddPage, true, {4, 4}},
        // Bands would not meet on device rows here: the bar is painted whole.
        {1000, 1.5, 4000, 1000, 1200, Appearance::light, SC::SC_None, false, {3, 5}},
    };
    // The same widget goes to both paintings, so nothing a style reads from it can account for a
    // difference.
    QScrollBar widget(Qt::Vertical);
    const BandedScrollBarStyle banded(nullptr);
    for (const BarCase& bar : cases) {
        SCOPED_TRACE(std::to_string(bar.height) + " rows at ratio " + std::to_string(bar.ratio) +
                     ", value " + std::to_string(bar.value));
        const QImage whole = painted(*QApplication::style(), bar, widget);
        const QImage inBands = painted(banded, bar, widget);
        const std::string difference = firstDifference(inBands, whole);
        // Each differing case overwrites these two images, so after a run they show the last one
        // that failed, not the first.
        if (!difference.empty()) {
            inBands.save(QStringLiteral("/tmp/actual-banded-scroll-bar.png"));
            whole.save(QStringLiteral("/tmp/actual-whole-scroll-bar.png"));
        }
        EXPECT_EQ(difference, "");
    }
}

// The application's style, noting how many device rows each painting of a scroll bar can reach.
class RowsNoted : public QProxyStyle {
public:
    // QProxyStyle takes ownership of the style it is given, so it gets a fresh instance of the
    // same name. Handing it QApplication::style() would have the application's own style deleted
    // along with this object.
    RowsNoted() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        // Painted on an image, the bar can reach no row beyond it.
        tallest = std::max(tallest, painter->device()->height());
        ++paintings;
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
    // Both counters are mutable because the overridden drawing method is const.
    mutable int tallest = 0;
    mutable int paintings = 0;
};

TEST(BandedScrollBar, NoPaintingOfTheBarReachesMoreThanABandOfDeviceRows) {
    // The bar of 40 rows covers a short one. Painted straight onto the image from `painted`, the
    // first bar would note 5 + 1000 + 10 = 1015 rows, so a low `tallest` shows that it went
    // through smaller tiles.
    const BarCase cases[] = {
        {1000, 1, 4000, 1000, 1200, Appearance::light, QStyle::SC_None, false, {3, 5}},
        {1000, 2, 4000, 1000, 1200, Appearance::dark, QStyle::SC_None, false, {3, 5}},
        {40, 1, 4000, 1000, 1200, Appearance::dark, QStyle::SC_None, false, {3, 5}},
    };
    QScrollBar widget(Qt::Vertical);
    for (const BarCase& bar : cases) {
        SCOPED_TRACE(std::to_string(bar.height) + " rows at ratio " + std::to_string(bar.ratio));
        // Made anew for each case so that the counts start at zero, and declared before `banded`,
        // which is given its address, so that it is destroyed after it.
        RowsNoted noted;
        const BandedScrollBarStyle banded(nullptr, &noted);
        painted(banded, bar, widget);
        EXPECT_LE(noted.tallest, detail::bandDeviceRows);
        // A band is measured in device rows and the bar in logical ones, hence the division. The
        // count expected is the height over the band, rounded up: were a band 256 device rows,
        // ratio 2 would give 128 logical rows, and 1000 rows would take (1000 + 127) / 128 = 8
        // paintings.
        const int bandRows = static_cast<int>(detail::bandDeviceRows / bar.ratio);
        EXPECT_EQ(noted.paintings, (bar.height + bandRows - 1) / bandRows);
    }
}

// A page whose column is taller than the page, so that its bar shows.
std::unique_ptr<Page> tallPage(Appearance appearance) {
    auto page = std::make_unique<Page>();
    page->setPalette(paletteFor(appearance));
    for (int index = 0; index < 40; ++index) {
        page->sections().addWidget(new QLabel(QStringLiteral("Section %1").arg(index)));
    }
    page->resize(700, 480);
    page->show();
    // The bar's range follows from the laid-out column, so pending events must run before
    // `maximum()` is read below.
    QApplication::processEvents();
    // A third of the way down, so that the groove shows both above and below the slider.
    page->verticalScrollBar()->setValue(page->verticalScrollBar()->maximum() / 3);
    QApplication::processEvents();
    return page;
}

TEST(BandedScrollBar, APageLooksAsItWouldWithTheApplicationsStyleOnItsBar) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        for (const double ratio : {1.0, 2.0}) {
            SCOPED_TRACE("ratio " + std::to_string(ratio));
            auto page = tallPage(appearance);
            QScrollBar* bar = page->verticalScrollBar();
            // These two checks keep the comparison from passing for nothing: with the bar hidden,
            // or painted by another style from the start, both renderings could agree without any
            // band being painted.
            ASSERT_TRUE(bar->isVisible());
            ASSERT_NE(qobject_cast<BandedScrollBarStyle*>(bar->style()), nullptr);
            // Called once before and once after the style is changed, so both images share size,
            // ratio and backdrop and only the bar's style differs.
            const auto render = [&page, ratio] {
                QImage image(page->size() * ratio, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(QColor(200, 210, 220));
                page->render(&image);
                return image;
            };
            const QImage inBands = render();
            // A null style makes the widget fall back to the application's. The banded rendering
            // has to be taken before this, and the events run after it let the page settle before
            // the second.
            bar->setStyle(nullptr);
            QApplication::processEvents();
            ASSERT_EQ(bar->style(), QApplication::style());
            EXPECT_EQ(firstDifference(inBands, render()), "");
        }
    }
}

} // namespace
} // namespace orvane::design
