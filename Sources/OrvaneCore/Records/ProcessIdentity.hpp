#pragma once

#include "OrvaneCore/Text/Hashing.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

namespace orvane {

// A process named so that a later process reusing its id is not taken for it: the id
// together with the start time in microseconds since 1970-01-01 00:00 UTC.
struct ProcessIdentity {
    std::int32_t pid = 0;
    std::uint64_t startTime = 0;

    // The identity of the running process `pid`, its start time computed as every other
    // program of the system computes it; nothing when there is no such process.
    static std::optional<ProcessIdentity> of(std::int32_t pid);

    // "pid:startTime" in decimal, e.g. "812:42"; a negative pid keeps its minus sign.
    std::string key() const;

    friend bool operator==(const ProcessIdentity&, const ProcessIdentity&) = default;
};

// {"pid": integer, "startTime": non-negative integer}. JSON numbers are doubles here, so a
// start time beyond 2^53 (the year 2255) is not carried exactly; reading refuses a number
// outside either field's range, a fraction, and a negative start time.
JSONValue toJSON(const ProcessIdentity& identity);
ProcessIdentity fromJSON(const JSONValue& value, std::type_identity<ProcessIdentity>);

} // namespace orvane

template <> struct std::hash<orvane::ProcessIdentity> {
    std::size_t operator()(const orvane::ProcessIdentity& identity) const noexcept {
        return orvane::hashCombining(std::hash<std::int32_t>{}(identity.pid), identity.startTime);
    }
};
