#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneStorage/Rules/StorageRule.hpp"

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace orvane {

// A named, versioned set of rules; the file format of extra rule packs.
struct RulePack {
    std::string id;
    std::int64_t version = 0;
    // Only 1 is accepted when a pack is loaded.
    std::int64_t formatVersion = 1;
    // In the pack's order, which decides ties between rules.
    std::vector<StorageRule> rules;

    friend bool operator==(const RulePack&, const RulePack&) = default;
};

// All four keys are required.
JSONValue toJSON(const RulePack& pack);
RulePack fromJSON(const JSONValue& value, std::type_identity<RulePack>);

// What loading extra packs accepted and refused, in order.
struct RulePackLoadReport {
    struct Rejection {
        std::string file;
        std::string reason;

        friend bool operator==(const Rejection&, const Rejection&) = default;
    };

    std::vector<std::string> loaded;
    std::vector<Rejection> rejected;

    friend bool operator==(const RulePackLoadReport&, const RulePackLoadReport&) = default;
};

} // namespace orvane
