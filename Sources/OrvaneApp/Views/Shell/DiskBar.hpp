#pragma once
// A volume's space as a thin capsule in four parts: used by everything else, clean-up
// candidates left to the user (hatched), recommended candidates, and free space. Hidden from
// assistive technologies; the texts beside it carry the figures.

#include <QWidget>
#include <cstdint>

namespace orvane {

class DiskBar : public QWidget {
    Q_OBJECT

public:
    DiskBar(double height, QWidget* parent = nullptr);

    void setFigures(std::int64_t total, std::int64_t free, std::int64_t recommended,
                    std::int64_t yourCall);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double height_;
    std::int64_t total_ = 0;
    std::int64_t free_ = 0;
    std::int64_t recommended_ = 0;
    std::int64_t yourCall_ = 0;
};

// A diagonally hatched fill in one colour; the disk bar's your-call part and its legend
// swatch.
class Hatch : public QWidget {
    Q_OBJECT

public:
    explicit Hatch(QColor colour, QWidget* parent = nullptr);

    // Paints the hatch over `rect` (clipped to it).
    static void paint(QPainter& painter, const QRectF& rect, const QColor& colour);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
};

} // namespace orvane
