#pragma once

#include "OrvaneCore/Text/Hashing.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

namespace orvane {

// One stated fact behind a judgement or an alert.
struct Evidence {
    // A short machine word naming the sort of fact, e.g. "measurement".
    std::string kind;
    // The fact, for the user.
    std::string detail;
    // Where the fact came from; an empty text is a source, unlike an absent one.
    std::optional<std::string> source;

    friend bool operator==(const Evidence&, const Evidence&) = default;
};

// {"kind", "detail"} and "source" only when present; a missing or null "source" reads as
// absent.
JSONValue toJSON(const Evidence& evidence);
Evidence fromJSON(const JSONValue& value, std::type_identity<Evidence>);

} // namespace orvane

template <> struct std::hash<orvane::Evidence> {
    std::size_t operator()(const orvane::Evidence& evidence) const noexcept {
        std::size_t seed = std::hash<std::string>{}(evidence.kind);
        seed = orvane::hashCombining(seed, evidence.detail);
        seed = orvane::hashCombining(seed, evidence.source.has_value());
        if (evidence.source) {
            seed = orvane::hashCombining(seed, *evidence.source);
        }
        return seed;
    }
};
