#pragma once

#include <string>

namespace orvane {

// The failure of one call of the privileged system helper: only the sentence to show.
struct HelperFailure {
    std::string message;

    friend bool operator==(const HelperFailure&, const HelperFailure&) = default;
};

} // namespace orvane
