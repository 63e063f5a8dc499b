#include "OrvaneApp/Design/WindowBackdrop.hpp"

#include "OrvaneApp/Design/Blur.hpp"
#include "OrvaneApp/Design/Internal/ShapeBands.hpp"

#include <QEasingCurve>
#include <QHideEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>

namespace orvane::design {

namespace {

// The glow is fainter on a dark window.
double glowOpacity(Appearance appearance) {
    return appearance == Appearance::dark ? 0.20 : 0.26;
}

QColor mixed(const QColor& from, const QColor& to, double progress) {
    const auto mix = [progress](float a, float b) {
        return static_cast<float>(a + (b - a) * progress);
    };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

// The blur of the frosted copy, in logical pixels, like a thin material's.
constexpr double frostedBlur = 30;

// An image to paint a widget of `size` into at `ratio` device pixels per logical one.
QImage imageAtScale(const QSize& size, double ratio) {
    QImage image(QSize(static_cast<int>(std::ceil(size.width() * ratio)),
                       static_cast<int>(std::ceil(size.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    return image;
}

// No desktop shows through a window here, so the veil is laid opaque.
QColor opaqueVeil(Appearance appearance) {
    QColor veil = Theme::canvasVeil.resolve(appearance);
    veil.setAlphaF(1);
    return veil;
}

} // namespace

WindowBackdrop::WindowBackdrop(DynamicColour state, QWidget* parent)
    : QWidget(parent), state_(state), previous_(state) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    fade_.setStartValue(0.0);
    fade_.setEndValue(1.0);
    fade_.setDuration(glowFadeMilliseconds);
    QEasingCurve easeInOut(QEasingCurve::BezierSpline);
    easeInOut.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    fade_.setEasingCurve(easeInOut);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void WindowBackdrop::setState(DynamicColour state) {
    if (state == state_) {
        return;
    }
    // A fade that is still running starts the next one from the colour shown now.
    previous_ = state_;
    if (fade_.state() == QAbstractAnimation::Running) {
        const QColor shown = glowColour();
        const Appearance now = appearance(*this);
        const QColor opaque(shown.red(), shown.green(), shown.blue());
        previous_ = dynamicColour(opaque.rgb(), opaque.rgb(), shown.alphaF() / glowOpacity(now),
                                  shown.alphaF() / glowOpacity(now));
    }
    state_ = state;
    fade_.stop();
    fade_.start();
    update();
}

QColor WindowBackdrop::glowFor(const DynamicColour& state) const {
    const Appearance current = appearance(*this);
    return withOpacity(state.resolve(current), glowOpacity(current));
}

QColor WindowBackdrop::glowColour() const {
    const QColor target = glowFor(state_);
    if (fade_.state() != QAbstractAnimation::Running) {
        return target;
    }
    return mixed(glowFor(previous_), target, fade_.currentValue().toDouble());
}

void WindowBackdrop::paint(QPainter& painter, const QSizeF& size, Appearance appearance,
                           const QColor& glow) {
    painter.fillRect(QRectF(QPointF(0, 0), size), opaqueVeil(appearance));
    QRadialGradient gradient(QPointF(size.width() * 1.02, size.height() * -0.04), glowReach);
    gradient.setColorAt(0, glow);
    QColor clear = glow;
    clear.setAlpha(0);
    gradient.setColorAt(1, clear);
    painter.fillRect(QRectF(QPointF(0, 0), size), gradient);
}

const QImage& WindowBackdrop::frostedCopy() {
    const QColor glow = glowColour();
    const Appearance current = appearance(*this);
    if (frosted_.isNull() || frostedSize_ != size() || frostedGlow_ != glow.rgba() ||
        frostedAppearance_ != current) {
        const QSize small(std::max(1, static_cast<int>(std::ceil(width() * frostedScale))),
                          std::max(1, static_cast<int>(std::ceil(height() * frostedScale))));
        QImage image(small, QImage::Format_ARGB32_Premultiplied);
        // A side that is no multiple of eight ends in a pixel the scaled paint covers only in
        // part: over the image's uninitialised memory it came out in random saturated colours,
        // which the blur then spread along that edge of every glass surface lying there.
        image.fill(opaqueVeil(current));
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(frostedScale, frostedScale);
            paint(painter, size(), current, glow);
        }
        frosted_ = gaussianBlurred(image, frostedBlur / 2 * frostedScale);
        frostedSize_ = size();
        frostedGlow_ = glow.rgba();
        frostedAppearance_ = current;
    }
    return frosted_;
}

const QImage& WindowBackdrop::frostedMaterial(double ratio) {
    const QImage& frosted = frostedCopy();
    if (material_.isNull() || materialSource_ != frosted.cacheKey() || materialRatio_ != ratio) {
        material_ = imageAtScale(size(), ratio);
        material_.fill(Qt::transparent);
        {
            QPainter painter(&material_);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            const QRectF whole(rect());
            const QRectF source(0, 0, width() * frostedScale, height() * frostedScale);
            detail::paintInBands(painter, rect(),
                                 [&] { painter.drawImage(whole, frosted, source); });
        }
        materialSource_ = frosted.cacheKey();
        materialRatio_ = ratio;
    }
    return material_;
}

const QImage& WindowBackdrop::paintedCopy(double ratio) {
    const QColor glow = glowColour();
    const Appearance current = appearance(*this);
    if (painted_.isNull() || paintedSize_ != size() || paintedRatio_ != ratio ||
        paintedGlow_ != glow.rgba() || paintedAppearance_ != current) {
        painted_ = imageAtScale(size(), ratio);
        {
            QPainter painter(&painted_);
            painter.setRenderHint(QPainter::Antialiasing);
            detail::paintInBands(painter, rect(), [&] { paint(painter, size(), current, glow); });
        }
        paintedSize_ = size();
        paintedRatio_ = ratio;
        paintedGlow_ = glow.rgba();
        paintedAppearance_ = current;
    }
    return painted_;
}

void WindowBackdrop::hideEvent(QHideEvent* event) {
    painted_ = QImage();
    material_ = QImage();
    QWidget::hideEvent(event);
}

void WindowBackdrop::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The copy is made at the scale this paint lands at (a grab may differ from the screen's),
    // and only where device pixels meet it one to one.
    const int ratio = detail::wholeDeviceScale(painter);
    if (ratio == 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor glow = glowColour();
        detail::paintInBands(painter, event->rect(),
                             [&] { paint(painter, size(), appearance(*this), glow); });
        return;
    }
    const QImage& painted = paintedCopy(ratio);
    // Short bands keep each copy on the painting thread, as the fills of the paint itself were.
    for (const QRect& rows : detail::rowBands(event->rect(), ratio)) {
        painter.drawImage(QRectF(rows), painted,
                          QRectF(rows.x() * ratio, rows.y() * ratio, rows.width() * ratio,
                                 rows.height() * ratio));
    }
}

} // namespace orvane::design
