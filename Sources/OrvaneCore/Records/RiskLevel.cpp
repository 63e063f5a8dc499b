/*
 * Reads a risk level from a JSON integer, throwing when riskLevel names none: 4 gives protected_,
 * 5 throws.
 */
#include "OrvaneCore/Records/RiskLevel.hpp"

#include "OrvaneCore/Text/EnumText.hpp"

#include <string>

namespace orvane {

RiskLevel fromJSON(const JSONValue& value, std::type_identity<RiskLevel>) {
    const auto raw = value.decode<std::int64_t>();
    if (const auto level = riskLevel(raw)) {
        return *level;
    }
    throw EnumText::unknownCase(std::to_string(raw), "risk level");
}

} // namespace orvane
