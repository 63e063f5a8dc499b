#pragma once
// The prominent action of a screen or sheet drawn as a pressable accent key: the key symbol and
// the label on a face over a deeper slab. While pressed the face sinks 2 points onto the slab,
// whose lower edge stays put. Disabled, the key is drawn at 40 % opacity and shows no hand.

#include <QAbstractButton>

namespace orvane::design {

class KeycapButton : public QAbstractButton {
    Q_OBJECT

public:
    KeycapButton(QString glyph, const QString& label, QWidget* parent = nullptr);

    const QString& glyph() const { return glyph_; }
    // How far the face is drawn below its resting place: 2 while pressed, else 0.
    double sink() const { return isDown() ? 2 : 0; }
    double opacity() const { return isEnabled() ? 1 : 0.4; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateCursor();

    QString glyph_;
};

} // namespace orvane::design
