#pragma once

#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace orvane {

// One category of Docker's disk usage, as Docker printed it.
struct DockerUsageRow {
    // As Docker names it ("Images", "Build Cache").
    std::string type;
    std::int64_t totalCount = 0;
    // Exactly as printed.
    std::string size;
    // Exactly as printed; may carry a percentage after a space.
    std::string reclaimable;
    std::optional<std::int64_t> sizeBytes;
    std::optional<std::int64_t> reclaimableBytes;
    // A native cleanup command cleans this category.
    bool cleanupOffered = false;

    friend bool operator==(const DockerUsageRow&, const DockerUsageRow&) = default;
};

struct DockerUsage {
    // Docker answered.
    bool available = false;
    // Why not, when not available.
    std::optional<std::string> reason;
    // In Docker's order; empty when not available.
    std::vector<DockerUsageRow> rows;

    friend bool operator==(const DockerUsage&, const DockerUsage&) = default;
};

// Keys equal the field names; an absent optional is left out, every other key is required.
JSONValue toJSON(const DockerUsageRow& row);
DockerUsageRow fromJSON(const JSONValue& json, std::type_identity<DockerUsageRow>);
JSONValue toJSON(const DockerUsage& usage);
DockerUsage fromJSON(const JSONValue& json, std::type_identity<DockerUsage>);

} // namespace orvane
