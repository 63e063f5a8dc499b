#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Time/DateForm.hpp"

#include <cstdint>
#include <string>
#include <type_traits>

namespace orvane {

// One network interface of one pass.
struct InterfaceRate {
    // The system's interface name; also the record's list key.
    std::string name;
    double rxBytesPerSec = 0;
    double txBytesPerSec = 0;
    std::uint64_t rxTotalBytes = 0;
    std::uint64_t txTotalBytes = 0;
    bool isUp = false;
    // Whether its rates are part of the snapshot's totals.
    bool countedInTotal = false;

    const std::string& id() const { return name; }

    friend bool operator==(const InterfaceRate&, const InterfaceRate&) = default;
};

JSONValue toJSON(const InterfaceRate& rate, DateForm dates = DateForm::secondsSince1970);
InterfaceRate fromJSON(const JSONValue& value, std::type_identity<InterfaceRate>);

} // namespace orvane
