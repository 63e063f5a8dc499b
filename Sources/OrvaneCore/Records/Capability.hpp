#pragma once

#include "OrvaneCore/Records/CapabilityID.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/Provenance.hpp"
#include "OrvaneCore/Records/SupportLevel.hpp"

#include <optional>
#include <string>
#include <type_traits>

namespace orvane {

// One line of the capability report.
struct Capability {
    CapabilityID id;
    SupportLevel level;
    // Absent when there is no source or it does not apply.
    std::optional<Provenance> provenance;
    // How the figure is obtained, what limits it, or why it is missing.
    std::string detail;

    friend bool operator==(const Capability&, const Capability&) = default;
};

// "provenance" is left out when absent, and reads as absent when missing or null.
JSONValue toJSON(const Capability& capability);
Capability fromJSON(const JSONValue& value, std::type_identity<Capability>);

} // namespace orvane
