/*
 * Paints a scroll bar in short horizontal bands and hands every other style question to another
 * style. paintScrollBarInBands gives a bar its own instance; when the bar paints,
 * drawComplexControl first checks that the painter maps logical to device pixels by a whole
 * number, then has the base style draw the whole bar once per band onto a small image. The
 * remaining overrides only forward to base(), so sizes, hit areas and hints agree with what the
 * base paints.
 */
#include "OrvaneApp/Design/Internal/BandedScrollBarStyle.hpp"

#include "OrvaneApp/Design/Internal/ShapeBands.hpp"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionComplex>
#include <cmath>

namespace orvane::design::detail {

// QStyle's constructor takes no parent, so it is set here; the parent then deletes this style.
// `base` is only watched, not owned.
BandedScrollBarStyle::BandedScrollBarStyle(QObject* parent, QStyle* base) : base_(base) {
    setParent(parent);
}

// Resolved at each call, so a change of the application's style is followed. The pointer clears
// itself when the given base is destroyed, and the application's style then takes over.
QStyle& BandedScrollBarStyle::base() const {
    return base_ ? *base_ : *QApplication::style();
}

namespace {

// The painter's whole-number scale from logical to device pixels, when besides it the painter
// only translates by whole device pixels; 0 otherwise.
int wholeScale(const QPainter& painter) {
    // The world transform is tested as well as the device's: scaling by 2 on a plain screen gives
    // a whole device scale, yet returns 0 because the painter itself scales. A shift of 0.5 at
    // ratio 2 is one whole device pixel, but also returns 0, since the world shift is not whole.
    const int scale = wholeDeviceScale(painter);
    const QTransform device = painter.deviceTransform();
    const QTransform world = painter.worldTransform();
    const auto whole = [](double value) { return std::abs(value - std::round(value)) < 1e-9; };
    if (scale == 0 || world.type() > QTransform::TxTranslate || !whole(device.dx()) ||
        !whole(device.dy()) || !whole(world.dx()) || !whole(world.dy())) {
        return 0;
    }
    return scale;
}

} // namespace

void BandedScrollBarStyle::drawComplexControl(ComplexControl control,
                                              const QStyleOptionComplex* option, QPainter* painter,
                                              const QWidget* widget) const {
    // A null painter counts as scale 0. The test below reaches the painter's opacity and mode only
    // after scale 0 has been ruled out, so it never dereferences null.
    const int scale = painter == nullptr ? 0 : wholeScale(*painter);
    // A tile is laid on the painter as one image, which equals painting in place only where
    // the painter adds nothing of its own to each stroke.
    if (control != CC_ScrollBar || option == nullptr || scale == 0 || painter->opacity() != 1.0 ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver) {
        // The base does not have this style as its proxy through anything done here, so what it
        // draws in turn goes to its own methods and is not cut into bands.
        base().drawComplexControl(control, option, painter, widget);
        return;
    }
    QRect exposed = option->rect;
    // The clip's bounds are rounded outwards, so pixels it covers in part are painted too. The
    // clip itself still applies when the tiles are drawn. If nothing is left, there are no bands
    // and nothing is painted.
    if (painter->hasClipping()) {
        exposed &= painter->clipBoundingRect().toAlignedRect();
    }
    // The style sets clips of its own, which would undo a band's clip, so each band is painted
    // on a tile of its own size: nothing the style does reaches past the tile. The bar's groove
    // is opaque and painted first, so the tile holds the very pixels painting in place gives.
    for (const QRect& band : rowBands(exposed, scale)) {
        // The tile is sized in device pixels: at scale 2 a full band is 32 logical rows, so its
        // tile has 64. Setting the ratio before a painter opens on it lets the style go on drawing
        // in logical units.
        QImage tile(band.size() * scale, QImage::Format_ARGB32_Premultiplied);
        tile.setDevicePixelRatio(scale);
        // A new QImage holds undefined pixels, so it is cleared before the style draws on it.
        tile.fill(Qt::transparent);
        {
            // The inner scope ends this painter before the tile is read.
            QPainter onTile(&tile);
            onTile.setRenderHints(painter->renderHints());
            // Moves the band's corner to the tile's origin. The option keeps the whole bar's
            // rectangle, so the style lays out the groove and slider as for the full bar, and
            // neighbouring bands fit together.
            onTile.translate(-band.topLeft());
            base().drawComplexControl(control, option, &onTile, widget);
        }
        painter->drawImage(band.topLeft(), tile);
    }
}

// The base may set attributes on the widget here, such as hover tracking, that its painting relies
// on; unpolish lets it take them back.
void BandedScrollBarStyle::polish(QWidget* widget) {
    base().polish(widget);
}

void BandedScrollBarStyle::unpolish(QWidget* widget) {
    base().unpolish(widget);
}

QRect BandedScrollBarStyle::itemTextRect(const QFontMetrics& metrics, const QRect& rect, int flags,
                                         bool enabled, const QString& text) const {
    return base().itemTextRect(metrics, rect, flags, enabled, text);
}

QRect BandedScrollBarStyle::itemPixmapRect(const QRect& rect, int flags,
                                           const QPixmap& pixmap) const {
    return base().itemPixmapRect(rect, flags, pixmap);
}

void BandedScrollBarStyle::drawItemText(QPainter* painter, const QRect& rect, int flags,
                                        const QPalette& palette, bool enabled, const QString& text,
                                        QPalette::ColorRole textRole) const {
    base().drawItemText(painter, rect, flags, palette, enabled, text, textRole);
}

void BandedScrollBarStyle::drawItemPixmap(QPainter* painter, const QRect& rect, int alignment,
                                          const QPixmap& pixmap) const {
    base().drawItemPixmap(painter, rect, alignment, pixmap);
}

QPalette BandedScrollBarStyle::standardPalette() const {
    return base().standardPalette();
}

void BandedScrollBarStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                                         QPainter* painter, const QWidget* widget) const {
    base().drawPrimitive(element, option, painter, widget);
}

void BandedScrollBarStyle::drawControl(ControlElement element, const QStyleOption* option,
                                       QPainter* painter, const QWidget* widget) const {
    base().drawControl(element, option, painter, widget);
}

QRect BandedScrollBarStyle::subElementRect(SubElement element, const QStyleOption* option,
                                           const QWidget* widget) const {
    return base().subElementRect(element, option, widget);
}

// This and subControlRect ask the same base that paints, so a press lands on the part seen under
// the pointer.
QStyle::SubControl BandedScrollBarStyle::hitTestComplexControl(ComplexControl control,
                                                               const QStyleOptionComplex* option,
                                                               const QPoint& position,
                                                               const QWidget* widget) const {
    return base().hitTestComplexControl(control, option, position, widget);
}

QRect BandedScrollBarStyle::subControlRect(ComplexControl control,
                                           const QStyleOptionComplex* option, SubControl subControl,
                                           const QWidget* widget) const {
    return base().subControlRect(control, option, subControl, widget);
}

int BandedScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                      const QWidget* widget) const {
    return base().pixelMetric(metric, option, widget);
}

QSize BandedScrollBarStyle::sizeFromContents(ContentsType type, const QStyleOption* option,
                                             const QSize& size, const QWidget* widget) const {
    return base().sizeFromContents(type, option, size, widget);
}

// The base fills `returnData` for hints that give more than a number, so it is passed on
// unchanged.
int BandedScrollBarStyle::styleHint(StyleHint hint, const QStyleOption* option,
                                    const QWidget* widget, QStyleHintReturn* returnData) const {
    return base().styleHint(hint, option, widget, returnData);
}

QPixmap BandedScrollBarStyle::standardPixmap(StandardPixmap pixmap, const QStyleOption* option,
                                             const QWidget* widget) const {
    return base().standardPixmap(pixmap, option, widget);
}

QIcon BandedScrollBarStyle::standardIcon(StandardPixmap icon, const QStyleOption* option,
                                         const QWidget* widget) const {
    return base().standardIcon(icon, option, widget);
}

QPixmap BandedScrollBarStyle::generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap,
                                                  const QStyleOption* option) const {
    return base().generatedIconPixmap(mode, pixmap, option);
}

int BandedScrollBarStyle::layoutSpacing(QSizePolicy::ControlType first,
                                        QSizePolicy::ControlType second,
                                        Qt::Orientation orientation, const QStyleOption* option,
                                        const QWidget* widget) const {
    return base().layoutSpacing(first, second, orientation, option, widget);
}

// QWidget::setStyle does not take ownership, so the bar is made the style's parent. No base is
// given, which means the application's style.
void paintScrollBarInBands(QWidget& scrollBar) {
    scrollBar.setStyle(new BandedScrollBarStyle(&scrollBar));
}

} // namespace orvane::design::detail
