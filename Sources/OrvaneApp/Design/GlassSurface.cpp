#include "OrvaneApp/Design/GlassSurface.hpp"

#include "OrvaneApp/Design/Internal/GlassLayers.hpp"
#include "OrvaneApp/Design/Internal/ShapeBands.hpp"
#include "OrvaneApp/Design/WindowBackdrop.hpp"

#include <QChildEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <cmath>

namespace orvane::design {

namespace {

// The window backdrop this widget lies on, if any.
WindowBackdrop* backdropOf(const QWidget& widget) {
    for (QWidget* ancestor = widget.parentWidget(); ancestor != nullptr;
         ancestor = ancestor->parentWidget()) {
        if (auto* backdrop = qobject_cast<WindowBackdrop*>(ancestor)) {
            return backdrop;
        }
    }
    return nullptr;
}

} // namespace

namespace detail {

GlassShadowLayer::GlassShadowLayer(const GlassLook& look, QWidget* parent)
    : QWidget(parent), look_(look) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void GlassShadowLayer::follow(const QWidget& surface) {
    surface_ = &surface;
    const int reach = static_cast<int>(glassShadowReach(look_.floating));
    setGeometry(surface.geometry().adjusted(-reach, -reach, reach, reach));
}

QRect GlassShadowLayer::hidden() const {
    // Glass is opaque where it shows a backdrop's frosted material, which is opaque; not where it
    // has none, nor when painted through an effect, which may make it translucent.
    if (surface_ == nullptr || surface_->graphicsEffect() != nullptr ||
        backdropOf(*surface_) == nullptr) {
        return {};
    }
    // The rows between the corners, a pixel in from every side so that no device pixel the
    // surface only partly covers is left out at any scale.
    const int corner = static_cast<int>(std::ceil(look_.radius)) + 1;
    const QRect surface(surface_->geometry().topLeft() - pos(), surface_->size());
    return surface.adjusted(1, corner, -1, -corner);
}

void GlassShadowLayer::paintEvent(QPaintEvent* event) {
    const double reach = glassShadowReach(look_.floating);
    const QSizeF surface(width() - 2 * reach, height() - 2 * reach);
    if (surface.width() <= 0 || surface.height() <= 0) {
        return;
    }
    const double ratio = devicePixelRatioF();
    if (cached_.isNull() || cachedSize_ != surface || cachedRatio_ != ratio) {
        const QSizeF core = glassShadowCoreSize(surface, look_.radius, look_.floating, ratio);
        if (core_.isNull() || coreSize_ != core || coreRatio_ != ratio) {
            core_ = blurredGlassShadow(core, look_.radius, look_.floating, ratio);
            coreSize_ = core;
            coreRatio_ = ratio;
        }
        cached_ = stretchedGlassShadow(core_, core, surface, ratio);
        cachedSize_ = surface;
        cachedRatio_ = ratio;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Only the shadow the surface leaves visible is painted: a tall surface hides nearly all.
    const QRegion shown = QRegion(event->rect()).subtracted(QRegion(hidden()));
    for (const QRect& part : shown) {
        paintInBands(painter, part, [&] { painter.drawImage(QRectF(rect()), cached_); });
    }
}

GlassRimLayer::GlassRimLayer(double radius, QWidget* surface) : QWidget(surface), radius_(radius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void GlassRimLayer::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    paintGlassRim(painter, QRectF(rect()), radius_, appearance(*this), QRectF(event->rect()));
}

} // namespace detail

GlassSurface::GlassSurface(double radius, DynamicColour fill, bool floating, QWidget* parent)
    : QWidget(parent), look_{radius, fill, floating} {
    setAttribute(Qt::WA_NoSystemBackground);
    rim_ = new detail::GlassRimLayer(radius, this);
    syncShadow();
}

GlassSurface::~GlassSurface() {
    delete shadow_.data();
}

QWidget* GlassSurface::shadowLayer() const {
    return shadow_.data();
}

void GlassSurface::syncShadow() {
    QWidget* parent = parentWidget();
    if (parent == nullptr || isWindow()) {
        delete shadow_.data();
        return;
    }
    if (shadow_ == nullptr) {
        shadow_ = new detail::GlassShadowLayer(look_, parent);
    } else if (shadow_->parentWidget() != parent) {
        shadow_->setParent(parent);
    }
    shadow_->follow(*this);
    shadow_->stackUnder(this);
    shadow_->setVisible(isVisibleTo(parent));
}

bool GlassSurface::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
    // A surface hidden or shown while its window is not yet shown gets only these.
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ZOrderChange:
        syncShadow();
        break;
    case QEvent::Resize:
        syncShadow();
        if (rim_ != nullptr) {
            rim_->setGeometry(rect());
        }
        break;
    case QEvent::ChildAdded:
        // Content added after the rim goes under it.
        if (rim_ != nullptr && static_cast<QChildEvent*>(event)->child() != rim_) {
            rim_->raise();
        }
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void GlassSurface::paintEvent(QPaintEvent* event) {
    const QRectF exposed(event->rect());
    QPainter painter(this);
    if (WindowBackdrop* backdrop = backdropOf(*this)) {
        const QPointF origin = mapTo(backdrop, QPoint(0, 0));
        if (const int ratio = detail::wholeDeviceScale(painter); ratio != 0) {
            // Device pixels meet the backdrop's scaled-up material one to one: a copy.
            const QRectF under(origin.x() * ratio, origin.y() * ratio, width() * ratio,
                               height() * ratio);
            paintGlassBackground(painter, QRectF(rect()), look_, appearance(*this),
                                 backdrop->frostedMaterial(ratio), under, exposed);
            return;
        }
        const double scale = WindowBackdrop::frostedScale;
        const QRectF under(origin.x() * scale, origin.y() * scale, width() * scale,
                           height() * scale);
        paintGlassBackground(painter, QRectF(rect()), look_, appearance(*this),
                             backdrop->frostedCopy(), under, exposed);
    } else {
        paintGlassBackground(painter, QRectF(rect()), look_, appearance(*this), {}, {}, exposed);
    }
}

} // namespace orvane::design
