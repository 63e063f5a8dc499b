#pragma once

#include "OrvaneMetrics/Snapshots/FanReading.hpp"

#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace orvane {

// What one sensor source knows about the fans: their speeds, that there are none, or that
// there may be some whose speed could not be read.
struct FanProbe {
    struct Fans {
        std::vector<FanReading> fans;
        friend bool operator==(const Fans&, const Fans&) = default;
    };
    struct None {
        std::string reason;
        friend bool operator==(const None&, const None&) = default;
    };
    struct Unknown {
        std::string reason;
        friend bool operator==(const Unknown&, const Unknown&) = default;
    };

    std::variant<Fans, None, Unknown> value;

    static FanProbe fans(std::vector<FanReading> fans) { return {Fans{std::move(fans)}}; }
    static FanProbe none(std::string reason) { return {None{std::move(reason)}}; }
    static FanProbe unknown(std::string reason) { return {Unknown{std::move(reason)}}; }

    friend bool operator==(const FanProbe&, const FanProbe&) = default;
};

} // namespace orvane
