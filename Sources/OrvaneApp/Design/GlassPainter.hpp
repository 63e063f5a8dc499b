#pragma once
// The painter routines of a glass surface: a frosted material, a fill and a top sheen behind
// the content, a shadow under them, and a rim light and an outline in front of the content.
// Every layer uses one rounded shape; floating and resting surfaces differ only in the shadow.

#include "OrvaneApp/Design/Theme.hpp"

#include <QImage>
#include <QRectF>

class QPainter;

namespace orvane::design {

struct GlassLook {
    double radius = 18;
    DynamicColour fill = Theme::glass;
    bool floating = false;
};

struct GlassShadow {
    double opacity;
    double blur;
    double offsetY;
};

// Deep for a surface floating above others, shallow for one resting on the backdrop.
GlassShadow glassShadow(bool floating);

// How far a shadow reaches beyond its surface on any side.
double glassShadowReach(bool floating);

// The shadow of a surface of `size`, as an image covering the surface grown by
// `glassShadowReach` on every side, at `devicePixelRatio`: the shadow of its core size,
// stretched.
QImage glassShadowImage(const QSizeF& size, double radius, bool floating, double devicePixelRatio);

// The same shadow blurred whole, which the stretched one equals.
QImage blurredGlassShadow(const QSizeF& size, double radius, bool floating,
                          double devicePixelRatio);

// The smallest size whose shadow, blurred, gives that of a surface of `size` by repeating its
// middle row and column: away from the corners a shadow does not change along an edge, so a tall
// surface needs no tall blur, and a change of height no new one. `size` where it is that small.
QSizeF glassShadowCoreSize(const QSizeF& size, double radius, bool floating,
                           double devicePixelRatio);

// The shadow of a surface of `size` from `core`, the shadow image of a surface of `coreSize`
// (its `glassShadowCoreSize`).
QImage stretchedGlassShadow(const QImage& core, const QSizeF& coreSize, const QSizeF& size,
                            double devicePixelRatio);

// The layers behind the content. `material` is the frosted backdrop, of which the part
// `materialSource` lies under `shape`; a null image where there is no backdrop. Only the rows
// meeting `exposed` are painted (a null rectangle: all of them).
void paintGlassBackground(QPainter& painter, const QRectF& shape, const GlassLook& look,
                          Appearance appearance, const QImage& material = {},
                          const QRectF& materialSource = {}, const QRectF& exposed = {});

// The layers in front of the content: the rim light inside the edge and the outline on it.
// Only the rows meeting `exposed` are painted (a null rectangle: all of them).
void paintGlassRim(QPainter& painter, const QRectF& shape, double radius, Appearance appearance,
                   const QRectF& exposed = {});

} // namespace orvane::design
