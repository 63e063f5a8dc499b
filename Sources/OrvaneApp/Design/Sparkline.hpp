#pragma once
// A thin line of recent values without axes or labels; it takes the size its parent gives it
// and is decoration for assistive technologies (the figure beside it carries the value).

#include "OrvaneApp/Design/Theme.hpp"

#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

namespace orvane::design {

class Sparkline : public QWidget {
    Q_OBJECT

public:
    Sparkline(std::vector<double> values, DynamicColour colour,
              std::optional<std::pair<double, double>> domain = std::nullopt,
              QWidget* parent = nullptr);

    void setValues(std::vector<double> values);
    // The line's points in widget coordinates; none with fewer than two values.
    std::vector<QPointF> linePoints() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> values_;
    DynamicColour colour_;
    std::optional<std::pair<double, double>> domain_;
};

} // namespace orvane::design
