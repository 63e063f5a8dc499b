#include "OrvaneApp/Design/GlassPainter.hpp"

#include "OrvaneApp/Design/Blur.hpp"
#include "OrvaneApp/Design/Shapes.hpp"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace orvane::design {

namespace {

constexpr double rimWidth = 1;
constexpr double outlineWidth = 0.5;
// The shadow is blurred at half the resolution it is drawn at; the blur hides the difference.
constexpr double shadowWorkScale = 0.5;

// A blur radius as the design gives it is twice the Gaussian's standard deviation.
double sigmaOf(double blurRadius) {
    return blurRadius / 2;
}

} // namespace

GlassShadow glassShadow(bool floating) {
    return floating ? GlassShadow{0.10, 22, 10} : GlassShadow{0.035, 6, 2};
}

double glassShadowReach(bool floating) {
    const GlassShadow shadow = glassShadow(floating);
    return std::ceil(3 * sigmaOf(shadow.blur) + std::abs(shadow.offsetY));
}

QImage glassShadowImage(const QSizeF& size, double radius, bool floating, double devicePixelRatio) {
    const GlassShadow shadow = glassShadow(floating);
    const double reach = glassShadowReach(floating);
    const double scale = devicePixelRatio * shadowWorkScale;
    const QSize work(static_cast<int>(std::ceil((size.width() + 2 * reach) * scale)),
                     static_cast<int>(std::ceil((size.height() + 2 * reach) * scale)));
    QImage image(work, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        const QRectF shape(QPointF(reach, reach + shadow.offsetY), size);
        painter.fillPath(roundedShape(shape, radius),
                         withOpacity(Theme::plainBlack.resolve(Appearance::light), shadow.opacity));
    }
    QImage blurred = gaussianBlurred(image, sigmaOf(shadow.blur) * scale);
    blurred.setDevicePixelRatio(scale);
    return blurred;
}

void paintGlassBackground(QPainter& painter, const QRectF& shape, const GlassLook& look,
                          Appearance appearance, const QImage& material,
                          const QRectF& materialSource) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath path = roundedShape(shape, look.radius);
    if (!material.isNull()) {
        painter.setClipPath(path, Qt::IntersectClip);
        painter.drawImage(shape, material, materialSource);
        painter.setClipping(false);
    }
    painter.fillPath(path, look.fill.resolve(appearance));
    // The sheen fades out a little before the middle of the surface.
    QLinearGradient sheen(QPointF(shape.center().x(), shape.top()),
                          QPointF(shape.center().x(), shape.top() + shape.height() * 0.45));
    QColor sheenColour = Theme::sheen.resolve(appearance);
    sheen.setColorAt(0, sheenColour);
    sheenColour.setAlpha(0);
    sheen.setColorAt(1, sheenColour);
    painter.fillPath(path, sheen);
    painter.restore();
}

void paintGlassRim(QPainter& painter, const QRectF& shape, double radius, Appearance appearance) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // The rim lies wholly inside the edge: the shape inset by half its width, then stroked.
    const double inset = rimWidth / 2;
    QLinearGradient rim(shape.topLeft(), shape.bottomLeft());
    rim.setColorAt(0, Theme::rimLight.resolve(appearance));
    rim.setColorAt(1, Theme::rimFade.resolve(appearance));
    QPen rimPen(QBrush(rim), rimWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    painter.setPen(rimPen);
    painter.drawPath(
        roundedShape(shape.adjusted(inset, inset, -inset, -inset), std::max(0.0, radius - inset)));
    // The outline straddles the edge.
    painter.setPen(QPen(Theme::glassOutline.resolve(appearance), outlineWidth, Qt::SolidLine,
                        Qt::FlatCap, Qt::MiterJoin));
    painter.drawPath(roundedShape(shape, radius));
    painter.restore();
}

} // namespace orvane::design
