/*
 * Supplies the blank network record and converts the record to JSON and back, handing the
 * interface list to the per-interface conversions. The totals are stored beside the list and read
 * back as written, not added up again.
 */
#include "OrvaneMetrics/Snapshots/NetworkSnapshot.hpp"

#include "OrvaneMetrics/Internal/RecordJSON.hpp"

namespace orvane {

const NetworkSnapshot& NetworkSnapshot::empty() {
    static const NetworkSnapshot value;
    return value;
}

JSONValue toJSON(const NetworkSnapshot& snapshot, DateForm dates) {
    return JSONValue::object({
        {"interfaces", RecordJSON::array(snapshot.interfaces, dates)},
        {"rxBytesPerSec", snapshot.rxBytesPerSec},
        {"txBytesPerSec", snapshot.txBytesPerSec},
        {"intervalSeconds", snapshot.intervalSeconds},
    });
}

NetworkSnapshot fromJSON(const JSONValue& value, std::type_identity<NetworkSnapshot>) {
    // Filled by position; the three doubles must keep the struct's order.
    return NetworkSnapshot{
        value.requiredMember<std::vector<InterfaceRate>>("interfaces"),
        value.requiredMember<double>("rxBytesPerSec"),
        value.requiredMember<double>("txBytesPerSec"),
        value.requiredMember<double>("intervalSeconds"),
    };
}

} // namespace orvane
