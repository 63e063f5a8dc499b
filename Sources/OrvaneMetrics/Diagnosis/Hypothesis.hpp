#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneCore/Records/Evidence.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// One possible cause of heat; its title is its identity.
struct Hypothesis {
    // Ordered by their numbers: unlikely < possible < likely.
    enum class Likelihood : std::int64_t {
        unlikely = 0,
        possible = 1,
        likely = 2,
    };

    std::string title;
    std::string detail;
    Likelihood likelihood = Likelihood::possible;
    std::vector<Evidence> evidence;

    const std::string& id() const { return title; }

    friend bool operator==(const Hypothesis&, const Hypothesis&) = default;
};

// The likelihood with that number; nothing outside 0 to 2.
std::optional<Hypothesis::Likelihood> likelihood(std::int64_t value);

// "likelihood" as its number; reading a number outside 0 to 2 fails.
JSONValue toJSON(const Hypothesis& hypothesis);
Hypothesis fromJSON(const JSONValue& value, std::type_identity<Hypothesis>);

} // namespace orvane
