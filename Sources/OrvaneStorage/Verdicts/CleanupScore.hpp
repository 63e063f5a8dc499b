#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"
#include "OrvaneStorage/Verdicts/ModelVerdict.hpp"

#include <cstdint>
#include <string>
#include <type_traits>

namespace orvane {

// How worthwhile and how safe removing a judged item is, from 0 to 100, with its three
// factors: what it frees, how safe the verdict makes it, how long it has been left alone.
struct CleanupScore {
    // The lowest score at which an approving verdict pre-selects an item.
    static constexpr std::int64_t recommendAt = 40;

    std::int64_t value = 0;
    // 0 to 1, logarithmic in the bytes above one mebibyte.
    double benefit = 0;
    // 0 to 1.
    double safety = 0;
    // 0.3 to 1.
    double staleness = 0.3;

    CleanupScore() = default;
    CleanupScore(std::int64_t value, double benefit, double safety, double staleness)
        : value(value), benefit(benefit), safety(safety), staleness(staleness) {}
    CleanupScore(const ModelVerdict& verdict, std::int64_t bytes, int modifiedDays);

    static double benefitOf(std::int64_t bytes);
    static double stalenessOf(int days);
    static double safetyOf(const ModelVerdict& verdict);

    // "frees <size> · <age> · <what the model said>"; depends only on the arguments.
    std::string explanation(std::int64_t bytes, int modifiedDays,
                            const ModelVerdict& verdict) const;

    friend bool operator==(const CleanupScore&, const CleanupScore&) = default;
};

JSONValue toJSON(const CleanupScore& score);
CleanupScore fromJSON(const JSONValue& value, std::type_identity<CleanupScore>);

} // namespace orvane
