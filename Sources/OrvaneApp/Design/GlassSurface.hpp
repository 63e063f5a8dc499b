#pragma once
// A rounded pane of frosted glass that other widgets are laid out on. Its shadow is drawn by a
// sibling just below it, so that it may reach past the surface's own rectangle, and its rim
// light and outline by a child kept above the content, since they are drawn in front of it.
// The surface neither clips nor pads its content: callers lay out and pad their children.
//
// Invariant: while the surface has a parent, its shadow sibling lies directly under it and
// follows its geometry and visibility; the rim child covers the surface and stays on top.

#include "OrvaneApp/Design/GlassPainter.hpp"

#include <QPointer>
#include <QWidget>

namespace orvane::design {

namespace detail {
class GlassShadowLayer;
class GlassRimLayer;
} // namespace detail

class GlassSurface : public QWidget {
    Q_OBJECT

public:
    GlassSurface(double radius, DynamicColour fill, bool floating, QWidget* parent = nullptr);
    ~GlassSurface() override;

    const GlassLook& look() const { return look_; }

    // The widget that draws the shadow, for tests; null while the surface has no parent.
    QWidget* shadowLayer() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void syncShadow();

    GlassLook look_;
    QPointer<detail::GlassShadowLayer> shadow_;
    detail::GlassRimLayer* rim_ = nullptr;
};

} // namespace orvane::design
