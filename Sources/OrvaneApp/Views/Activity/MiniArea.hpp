#pragma once
// A small area chart of a card's stored history: a line over a soft gradient.

#include "OrvaneApp/Design/Theme.hpp"

#include <QWidget>
#include <optional>
#include <utility>
#include <vector>

namespace orvane {

class MiniArea : public QWidget {
    Q_OBJECT

public:
    static constexpr int chartHeight = 30;

    MiniArea(std::optional<std::pair<double, double>> domain, QWidget* parent = nullptr);

    void setValues(std::vector<double> values);
    void setColour(design::DynamicColour colour);
    const std::vector<double>& values() const { return values_; }
    design::DynamicColour colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<double> values_;
    std::optional<std::pair<double, double>> domain_;
    design::DynamicColour colour_ = design::Theme::signal;
};

} // namespace orvane
