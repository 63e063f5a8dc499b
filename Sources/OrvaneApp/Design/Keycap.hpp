#pragma once
// A keyboard-key glyph: a rounded key with a lip below, a face gradient and a rim, the glyph
// centred on it. Decoration only.

#include <QWidget>

namespace orvane::design {

class Keycap : public QWidget {
    Q_OBJECT

public:
    Keycap(QString glyph, double size, QWidget* parent = nullptr);

    const QString& glyph() const { return glyph_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString glyph_;
    double size_;
};

} // namespace orvane::design
