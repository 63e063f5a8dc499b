#pragma once
// One named series of a time-series chart: its samples in ascending time order, each time once,
// and the token it is drawn in (a colour of `Theme::series`).

#include "OrvaneApp/Design/Theme.hpp"
#include "OrvaneCore/Stores/SamplePoint.hpp"

#include <QString>
#include <vector>

namespace orvane::design {

struct ChartSeries {
    QString name;
    std::vector<SamplePoint> points;
    DynamicColour colour;
};

} // namespace orvane::design
