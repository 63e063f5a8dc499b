#pragma once
// A symbol of the SymbolCatalog shown in a token colour, centred in a box of fixed size.

#include "OrvaneApp/Design/Theme.hpp"

#include <QWidget>

namespace orvane::design {

class SymbolView : public QWidget {
    Q_OBJECT

public:
    SymbolView(const QString& symbol, double symbolSize, DynamicColour colour, const QSize& box,
               QWidget* parent = nullptr);

    const QString& symbol() const { return symbol_; }
    DynamicColour colourToken() const { return colour_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    double symbolSize_;
    DynamicColour colour_;
};

} // namespace orvane::design
