#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace orvane {

// How this machine holds a limit and how far that way is known to work.
struct ChargeHardwareVerification {
    // The charging keys are usable and the model is in the verified table.
    struct Verified {
        std::string note;
        friend bool operator==(const Verified&, const Verified&) = default;
    };
    // The system's built-in charge limit holds it, offering these values as reported.
    struct BuiltInLimit {
        std::vector<std::int64_t> limits;
        friend bool operator==(const BuiltInLimit&, const BuiltInLimit&) = default;
    };
    // The charging keys are usable, but the model is not in the verified table.
    struct KeysPresentUnverified {
        friend bool operator==(const KeysPresentUnverified&,
                               const KeysPresentUnverified&) = default;
    };

    std::variant<Verified, BuiltInLimit, KeysPresentUnverified> value;

    // The limits the user may choose, ascending.
    std::vector<std::int64_t> selectableLimits() const;

    friend bool operator==(const ChargeHardwareVerification&,
                           const ChargeHardwareVerification&) = default;
};

} // namespace orvane
