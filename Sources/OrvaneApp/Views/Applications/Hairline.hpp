#pragma once
// A divider one pixel high across the whole width, in the hairline token.

#include "OrvaneApp/Design/Theme.hpp"

#include <QPainter>
#include <QWidget>

namespace orvane {

class Hairline : public QWidget {
public:
    explicit Hairline(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(rect(), design::Theme::hairline.resolve(*this));
    }
};

} // namespace orvane
