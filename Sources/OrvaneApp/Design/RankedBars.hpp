#pragma once
// Labelled horizontal bars in the order the screen gives, for breakdowns. With a selection
// callback every row is a button that highlights under the pointer and hands back its id.

#include "OrvaneApp/Design/Theme.hpp"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace orvane::design {

class RankedBars : public QWidget {
    Q_OBJECT

public:
    struct Row {
        QString id;
        QString label;
        double value = 0;
        // The value as the screen wants it read, already formatted.
        QString display;
        std::optional<QString> sublabel;
    };

    RankedBars(std::vector<Row> rows, DynamicColour colour, std::optional<double> maxValue = {},
               std::function<void(const QString&)> onSelect = {}, QWidget* parent = nullptr);

    // One widget per row, in order (buttons when selectable).
    const std::vector<QWidget*>& rowWidgets() const { return rowWidgets_; }
    // The bar's width of row `index` for a row `width` wide.
    double barWidth(std::size_t index, double width) const;

private:
    std::vector<Row> rows_;
    double scale_;
    std::vector<QWidget*> rowWidgets_;
};

} // namespace orvane::design
