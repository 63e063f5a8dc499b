/*
 * Decides by type and name prefix what counts as an uplink; cellular types and "pdp_ip" names pass
 * without being of the Ethernet type.
 */
#include "OrvaneMetrics/Samplers/InterfaceCounters.hpp"

namespace orvane {

bool InterfaceCounters::isPhysicalUplink() const {
    const auto startsWith = [this](const char* prefix) { return name.rfind(prefix, 0) == 0; };
    if (type == ethernetType && (startsWith("en") || startsWith("eth") || startsWith("wl"))) {
        return true;
    }
    if (type == cellularType) {
        return true;
    }
    return startsWith("pdp_ip");
}

} // namespace orvane
