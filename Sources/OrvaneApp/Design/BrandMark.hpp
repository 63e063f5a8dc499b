#pragma once
// The application's icon beside the wordmark "Kestrin", one element named "Kestrin" for
// assistive technologies.

#include <QWidget>

namespace orvane::design {

class BrandMark : public QWidget {
    Q_OBJECT

public:
    explicit BrandMark(double size, QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double size_;
};

} // namespace orvane::design
