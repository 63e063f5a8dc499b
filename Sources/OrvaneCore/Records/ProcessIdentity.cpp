/*
 * Builds the identity of a process from its id and its start time as reported by the platform
 * layer, and turns it into a text key or JSON.
 */
#include "OrvaneCore/Records/ProcessIdentity.hpp"

#include "Platform/ProcessStartTime.hpp"

#include <fmt/format.h>

namespace orvane {

std::optional<ProcessIdentity> ProcessIdentity::of(std::int32_t pid) {
    const auto startTime = platform::processStartTime(pid);
    // Without a start time there is no identity, rather than one with a start time of 0 that a
    // later process could share.
    if (!startTime) {
        return std::nullopt;
    }
    return ProcessIdentity{pid, *startTime};
}

std::string ProcessIdentity::key() const {
    return fmt::format("{}:{}", pid, startTime);
}

JSONValue toJSON(const ProcessIdentity& identity) {
    return JSONValue::object({{"pid", identity.pid}, {"startTime", identity.startTime}});
}

ProcessIdentity fromJSON(const JSONValue& value, std::type_identity<ProcessIdentity>) {
    return ProcessIdentity{value.requiredMember<std::int32_t>("pid"),
                           value.requiredMember<std::uint64_t>("startTime")};
}

} // namespace orvane
