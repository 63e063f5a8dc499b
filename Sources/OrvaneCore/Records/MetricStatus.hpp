#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

namespace orvane {

// How far a reading's number can be trusted, or why it is missing. The last two cases carry
// a sentence for the user that the screens show unchanged.
class MetricStatus {
public:
    struct Ok {
        friend bool operator==(const Ok&, const Ok&) = default;
    };
    struct Estimated {
        friend bool operator==(const Estimated&, const Estimated&) = default;
    };
    struct Stale {
        friend bool operator==(const Stale&, const Stale&) = default;
    };
    struct Unsupported {
        std::string reason;
        friend bool operator==(const Unsupported&, const Unsupported&) = default;
    };
    struct Unavailable {
        std::string reason;
        friend bool operator==(const Unavailable&, const Unavailable&) = default;
    };
    // Case order is part of the contract: ok, estimated, stale, unsupported, unavailable.
    using Storage = std::variant<Ok, Estimated, Stale, Unsupported, Unavailable>;

    MetricStatus(Storage value) : value_(std::move(value)) {}

    static MetricStatus ok() { return Storage(Ok{}); }
    static MetricStatus estimated() { return Storage(Estimated{}); }
    static MetricStatus stale() { return Storage(Stale{}); }
    static MetricStatus unsupported(std::string reason) {
        return Storage(Unsupported{std::move(reason)});
    }
    static MetricStatus unavailable(std::string reason) {
        return Storage(Unavailable{std::move(reason)});
    }

    // True for ok, estimated and stale.
    bool isUsable() const noexcept { return value_.index() < 3; }
    // The reason of unsupported and unavailable; absent for the other cases.
    std::optional<std::string> reason() const;
    // "ok", "estimated", "stale", "unsupported" or "unavailable".
    std::string_view caseName() const noexcept;

    const Storage& storage() const noexcept { return value_; }

    // Same case and, where there is one, the same reason.
    friend bool operator==(const MetricStatus&, const MetricStatus&) = default;

private:
    Storage value_;
};

// One member named after the case; its value is {} or, for the cases with a reason,
// {"_0": reason}.
JSONValue toJSON(const MetricStatus& status);
// Exactly one member whose name is a case name (others ignored), holding an object; a
// reason case needs "_0" as text. Throws JSONDecodingError otherwise.
MetricStatus fromJSON(const JSONValue& value, std::type_identity<MetricStatus>);

} // namespace orvane
