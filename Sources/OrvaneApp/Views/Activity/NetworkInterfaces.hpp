#pragma once
// The network interfaces that carry traffic, with their current rates and totals since start-up.

#include "OrvaneMetrics/Snapshots/NetworkSnapshot.hpp"

#include <QWidget>

namespace orvane {

class NetworkInterfaces : public QWidget {
    Q_OBJECT

public:
    explicit NetworkInterfaces(const NetworkSnapshot& network, QWidget* parent = nullptr);

    // The interface's name as the user knows it: "Wi-Fi" for a wireless device, otherwise the
    // kernel's name.
    static QString displayName(const std::string& kernelName);
};

} // namespace orvane
