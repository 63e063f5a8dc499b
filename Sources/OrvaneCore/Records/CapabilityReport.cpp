/*
 * Looks up entries in a capability report and converts the whole report to and from JSON, handing
 * each entry, the hardware and the date to their own converters.
 */
#include "OrvaneCore/Records/CapabilityReport.hpp"

#include <algorithm>

namespace orvane {

// Scans from the front and returns a copy, so the result does not depend on the report staying
// alive.
Capability CapabilityReport::operator[](CapabilityID id) const {
    const auto found = std::find_if(capabilities.begin(), capabilities.end(),
                                    [id](const Capability& entry) { return entry.id == id; });
    if (found != capabilities.end()) {
        return *found;
    }
    return Capability{id, SupportLevel::unknown, std::nullopt, "Not probed"};
}

JSONValue toJSON(const CapabilityReport& report, DateForm dates) {
    JSONValue::Array capabilities;
    capabilities.reserve(report.capabilities.size());
    for (const auto& capability : report.capabilities) {
        capabilities.push_back(toJSON(capability));
    }
    JSONValue::Object members;
    members.emplace("hardware", toJSON(report.hardware));
    members.emplace("capabilities", JSONValue(std::move(capabilities)));
    // Equality ignores this date, so two equal reports can still give different JSON.
    members.emplace("generatedAt", encodeDate(report.generatedAt, dates));
    return JSONValue(std::move(members));
}

// No date form is passed in, so the reading of the date rests with Date's own converter.
CapabilityReport fromJSON(const JSONValue& value, std::type_identity<CapabilityReport>) {
    return CapabilityReport{
        value.requiredMember<HardwareInfo>("hardware"),
        value.requiredMember<std::vector<Capability>>("capabilities"),
        value.requiredMember<Date>("generatedAt"),
    };
}

} // namespace orvane
