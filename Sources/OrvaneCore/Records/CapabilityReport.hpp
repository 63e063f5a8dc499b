#pragma once

#include "OrvaneCore/Records/Capability.hpp"
#include "OrvaneCore/Records/CapabilityID.hpp"
#include "OrvaneCore/Time/Date.hpp"
#include "OrvaneCore/Time/DateForm.hpp"
#include "OrvaneCore/Records/HardwareInfo.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"

#include <type_traits>
#include <vector>

namespace orvane {

// What this machine offers, as the capability probe found it. Entries need be neither
// complete nor unique: lookup decides what a missing or repeated identifier means.
struct CapabilityReport {
    HardwareInfo hardware;
    // In the order in which the probe added them.
    std::vector<Capability> capabilities;
    Date generatedAt;

    // The first entry for `id`; for an identifier the report lacks, level unknown, no
    // provenance and the detail "Not probed". Never fails and changes nothing.
    Capability operator[](CapabilityID id) const;

    // Two reports of the same findings are equal whenever they were made: a new probe that
    // found nothing new is no change.
    friend bool operator==(const CapabilityReport& left, const CapabilityReport& right) {
        return left.hardware == right.hardware && left.capabilities == right.capabilities;
    }
};

JSONValue toJSON(const CapabilityReport& report, DateForm dates = DateForm::secondsSince1970);
CapabilityReport fromJSON(const JSONValue& value, std::type_identity<CapabilityReport>);

} // namespace orvane
