#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// One requested journal row's restore.
struct RestoreResult {
    std::int64_t itemID = 0;
    // Where the item now lies; only on success.
    std::optional<std::string> restoredPath = std::nullopt;
    // The original place was taken and a "(restored)" name was used.
    bool conflict = false;
    // Why the item was not restored; absent on success.
    std::optional<std::string> error = std::nullopt;

    friend bool operator==(const RestoreResult&, const RestoreResult&) = default;
};

} // namespace orvane
