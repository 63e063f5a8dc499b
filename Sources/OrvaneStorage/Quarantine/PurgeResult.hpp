#pragma once

#include "OrvaneStorage/Model/RecoveredSpace.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace orvane {

// The result of one purge call.
struct PurgeResult {
    struct Failure {
        std::int64_t id = 0;
        std::string error;
    };

    // Ids whose stored entry is gone and whose row is purged, in request order.
    std::vector<std::int64_t> purged;
    // Ids not purged, with their reason, in request order.
    std::vector<Failure> failed;
    // Free space of the quarantine's volume before and after, with the expected gain.
    std::optional<RecoveredSpace> recovered;

    // The reasons of failures are not compared.
    friend bool operator==(const PurgeResult& a, const PurgeResult& b) {
        if (a.purged != b.purged || a.recovered != b.recovered ||
            a.failed.size() != b.failed.size()) {
            return false;
        }
        for (std::size_t index = 0; index < a.failed.size(); ++index) {
            if (a.failed[index].id != b.failed[index].id) {
                return false;
            }
        }
        return true;
    }
};

// Two purges of one request as one (the journalled items, then those found without a row):
// the ids of both, and the free space from before the first to after the last.
PurgeResult combined(PurgeResult first, const PurgeResult& second);

// The progress of a purge: one `Started` just before an item's removal and one `Finished`
// just after it.
namespace PurgeEvents {

struct Started {
    std::int64_t id = 0;
    std::int64_t bytes = 0;
    friend bool operator==(const Started&, const Started&) = default;
};
struct Finished {
    std::int64_t id = 0;
    std::int64_t bytes = 0;
    // The removal left no error.
    bool ok = false;
    friend bool operator==(const Finished&, const Finished&) = default;
};

} // namespace PurgeEvents

using PurgeEvent = std::variant<PurgeEvents::Started, PurgeEvents::Finished>;

} // namespace orvane
