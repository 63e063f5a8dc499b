#pragma once
// The two helper layers of a glass surface (see GlassSurface.hpp).

#include "OrvaneApp/Design/GlassPainter.hpp"

#include <QImage>
#include <QWidget>

namespace orvane::design::detail {

// Draws a surface's shadow; lies under the surface, grown by the shadow's reach.
class GlassShadowLayer : public QWidget {
    Q_OBJECT

public:
    GlassShadowLayer(const GlassLook& look, QWidget* parent);

    void follow(const QRect& surfaceGeometry);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    GlassLook look_;
    QImage cached_;
    QSizeF cachedSize_;
    double cachedRatio_ = 0;
    // The blurred shadow of the core size, which every height of a tall surface stretches.
    QImage core_;
    QSizeF coreSize_;
    double coreRatio_ = 0;
};

// Draws the rim light and outline over the surface's content; lets every event through.
class GlassRimLayer : public QWidget {
    Q_OBJECT

public:
    GlassRimLayer(double radius, QWidget* surface);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double radius_;
};

} // namespace orvane::design::detail
