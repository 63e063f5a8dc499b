#pragma once
// The two helper layers of a glass surface (see GlassSurface.hpp).

#include "OrvaneApp/Design/GlassPainter.hpp"

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace orvane::design::detail {

// Draws a surface's shadow; lies under the surface, grown by the shadow's reach.
class GlassShadowLayer : public QWidget {
    Q_OBJECT

public:
    GlassShadowLayer(const GlassLook& look, QWidget* parent);

    // Lies under `surface`, grown by the shadow's reach. Where the surface is sure to paint
    // opaque, the shadow under it can never show and is not painted.
    void follow(const QWidget& surface);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The part of this layer the surface is sure to cover opaque; empty if none.
    QRect hidden() const;

    GlassLook look_;
    QPointer<const QWidget> surface_;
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
