#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvane {

// How far an estimate of reclaimable bytes can be trusted.
enum class ReclaimCertainty {
    exact,       // removing the item frees the estimated bytes
    likelyLower, // removing the item may free less
    unknown,     // the figure cannot be trusted either way
};

std::string toString(ReclaimCertainty certainty);
std::optional<ReclaimCertainty> reclaimCertaintyFromString(std::string_view text);

} // namespace orvane
