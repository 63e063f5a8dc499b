#pragma once

#include "OrvaneStorage/Safety/Refusal.hpp"

#include <cstdint>
#include <string>
#include <variant>

namespace orvane {

// What happened to one target of a quarantine call or a permanent deletion.
namespace CleanupOutcomes {

// The item now lies in the quarantine under this journal row.
struct Quarantined {
    std::int64_t itemID = 0;
    friend bool operator==(const Quarantined&, const Quarantined&) = default;
};
// A check said no; nothing was moved.
struct Refused {
    Refusal refusal;
    friend bool operator==(const Refused&, const Refused&) = default;
};
// The move was tried and failed.
struct Failed {
    std::string reason;
    friend bool operator==(const Failed&, const Failed&) = default;
};
// The target was not tried.
struct Skipped {
    std::string reason;
    friend bool operator==(const Skipped&, const Skipped&) = default;
};
// Deleted for good (permanent deletion only).
struct Deleted {
    friend bool operator==(const Deleted&, const Deleted&) = default;
};

} // namespace CleanupOutcomes

using CleanupOutcome =
    std::variant<CleanupOutcomes::Quarantined, CleanupOutcomes::Refused, CleanupOutcomes::Failed,
                 CleanupOutcomes::Skipped, CleanupOutcomes::Deleted>;

} // namespace orvane
