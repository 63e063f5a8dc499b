#pragma once

#include "OrvaneAI/Runtime/LLMBackend.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// What a runtime reports about the model it holds.
struct RuntimeInfo {
    LLMBackend backend = LLMBackend::cpu;
    std::string modelDescription;
    std::int64_t contextSize = 0;
    std::uint64_t modelSizeBytes = 0;
    std::uint64_t estimatedMemoryBytes = 0;
    double loadSeconds = 0;
    std::int64_t threads = 0;
    // Why the runtime did not take the path it preferred (a GPU fallback, say).
    std::optional<std::string> fallbackReason;

    friend bool operator==(const RuntimeInfo&, const RuntimeInfo&) = default;
};

// What a caller asks of a load. The standard values are the ones every load of the system uses.
struct RuntimeLoadOptions {
    std::int64_t contextSize = 4096;
    bool preferGPU = true;
    // Below 1 lets the runtime choose.
    std::int64_t threads = 0;

    friend bool operator==(const RuntimeLoadOptions&, const RuntimeLoadOptions&) = default;
};

} // namespace orvane
