#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneMetrics/Snapshots/InterfaceRate.hpp"

#include <type_traits>
#include <vector>

namespace orvane {

// Every interface but the loopbacks, with the totals of the counted ones.
struct NetworkSnapshot {
    std::vector<InterfaceRate> interfaces;
    double rxBytesPerSec = 0;
    double txBytesPerSec = 0;
    double intervalSeconds = 0;

    static const NetworkSnapshot& empty();

    friend bool operator==(const NetworkSnapshot&, const NetworkSnapshot&) = default;
};

JSONValue toJSON(const NetworkSnapshot& snapshot, DateForm dates = DateForm::secondsSince1970);
NetworkSnapshot fromJSON(const JSONValue& value, std::type_identity<NetworkSnapshot>);

} // namespace orvane
