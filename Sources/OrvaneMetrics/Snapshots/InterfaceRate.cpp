/*
 * Converts an interface record to JSON and back, with each field stored as a required member under
 * its own name.
 */
#include "OrvaneMetrics/Snapshots/InterfaceRate.hpp"

namespace orvane {

JSONValue toJSON(const InterfaceRate& rate, DateForm) {
    return JSONValue::object({
        {"name", rate.name},
        {"rxBytesPerSec", rate.rxBytesPerSec},
        {"txBytesPerSec", rate.txBytesPerSec},
        {"rxTotalBytes", rate.rxTotalBytes},
        {"txTotalBytes", rate.txTotalBytes},
        {"isUp", rate.isUp},
        {"countedInTotal", rate.countedInTotal},
    });
}

InterfaceRate fromJSON(const JSONValue& value, std::type_identity<InterfaceRate>) {
    // Filled by position: the receive value precedes the transmit value in both pairs, and since
    // each pair shares a type, a swap would compile and exchange the directions.
    return InterfaceRate{
        value.requiredMember<std::string>("name"),
        value.requiredMember<double>("rxBytesPerSec"),
        value.requiredMember<double>("txBytesPerSec"),
        value.requiredMember<std::uint64_t>("rxTotalBytes"),
        value.requiredMember<std::uint64_t>("txTotalBytes"),
        value.requiredMember<bool>("isUp"),
        value.requiredMember<bool>("countedInTotal"),
    };
}

} // namespace orvane
