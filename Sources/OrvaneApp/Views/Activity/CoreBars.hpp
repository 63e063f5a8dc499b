#pragma once
// One vertical bar per logical core with its current load, and the split into performance and
// efficiency cores when the hardware description knows it.

#include "OrvaneCore/Records/CapabilityReport.hpp"

#include <QWidget>
#include <optional>
#include <vector>

namespace orvane {

class CoreBars : public QWidget {
    Q_OBJECT

public:
    static constexpr int barHeight = 40;

    CoreBars(const std::vector<double>& cores, const std::optional<CapabilityReport>& capabilities,
             QWidget* parent = nullptr);
};

} // namespace orvane
