#pragma once
// The background of a whole window: the veil of the window's appearance and, from just
// outside the top-right corner, a soft glow in the colour of the machine's state. It keeps a
// small blurred copy of itself that the glass surfaces on it show as their frosted material,
// so that glass never has to grab or blur what lies under it at paint time.
//
// Invariant: the frosted copy and the painted copy match the backdrop's current size,
// appearance and glow.

#include "OrvaneApp/Design/Theme.hpp"

#include <QColor>
#include <QImage>
#include <QVariantAnimation>
#include <QWidget>

namespace orvane::design {

class WindowBackdrop : public QWidget {
    Q_OBJECT

public:
    static constexpr int glowFadeMilliseconds = 1200;
    static constexpr double glowReach = 560;

    explicit WindowBackdrop(DynamicColour state, QWidget* parent = nullptr);

    DynamicColour state() const { return state_; }

    // Cross-fades the glow to `state` over 1.2 s with an ease-in-out curve; nothing else of the
    // backdrop animates.
    void setState(DynamicColour state);

    // The glow's colour at its centre as painted now (mid-fade, a blend of both states).
    QColor glowColour() const;

    // The running cross-fade, for stepping it in tests.
    QVariantAnimation& glowFade() { return fade_; }

    // The frosted copy of the backdrop and how many of its pixels make one logical pixel.
    const QImage& frostedCopy();
    static constexpr double frostedScale = 0.125;

    // The frosted copy scaled up to `ratio` device pixels per logical one, as glass draws it:
    // a glass repaint then copies its pixels instead of scaling them up again.
    const QImage& frostedMaterial(double ratio);

    // Paints the backdrop of a window of `size` with the glow `glow` (opacity included).
    static void paint(QPainter& painter, const QSizeF& size, Appearance appearance,
                      const QColor& glow);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Lets go of the window-size copies: a closed window stays hidden, perhaps for days, while
    // the application lives on in the tray.
    void hideEvent(QHideEvent* event) override;

private:
    QColor glowFor(const DynamicColour& state) const;
    // The backdrop as painted at `ratio` device pixels per logical one: a scroll of the glass on
    // it only copies from this, since a radial glow costs more to compute than to copy.
    const QImage& paintedCopy(double ratio);

    DynamicColour state_;
    DynamicColour previous_;
    QVariantAnimation fade_;
    QImage frosted_;
    QSize frostedSize_;
    QRgb frostedGlow_ = 0;
    Appearance frostedAppearance_ = Appearance::light;
    QImage material_;
    qint64 materialSource_ = 0;
    double materialRatio_ = 0;
    QImage painted_;
    QSize paintedSize_;
    double paintedRatio_ = 0;
    QRgb paintedGlow_ = 0;
    Appearance paintedAppearance_ = Appearance::light;
};

} // namespace orvane::design
