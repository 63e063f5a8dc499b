#pragma once
// A borderless button that is only a symbol (a notice's dismiss cross, a field's clear
// button): the whole square is its hit area, and it shows the pointing hand while enabled.

#include "OrvaneApp/Design/Theme.hpp"

#include <QAbstractButton>

namespace orvane::design {

class PlainSymbolButton : public QAbstractButton {
    Q_OBJECT

public:
    PlainSymbolButton(const QString& symbol, double symbolSize, DynamicColour colour, int side,
                      QWidget* parent = nullptr);

    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    double symbolSize_;
    DynamicColour colour_;
};

} // namespace orvane::design
