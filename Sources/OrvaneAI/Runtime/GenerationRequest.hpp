#pragma once

#include "OrvaneAI/Runtime/ChatMessage.hpp"
#include "OrvaneAI/Runtime/OutputConstraint.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

// One generation. Every value is stated by the caller; there are no defaults.
struct GenerationRequest {
    GenerationRequest(std::vector<ChatMessage> messages, std::int64_t maxTokens, double temperature,
                      OutputConstraint constraint, std::vector<std::string> stop, double timeout,
                      std::uint32_t seed)
        : messages(std::move(messages)), maxTokens(maxTokens), temperature(temperature),
          constraint(std::move(constraint)), stop(std::move(stop)), timeout(timeout), seed(seed) {}

    std::vector<ChatMessage> messages;
    std::int64_t maxTokens;
    // 0 or below asks for greedy decoding.
    double temperature;
    OutputConstraint constraint;
    std::vector<std::string> stop;
    // Seconds; finite and not negative.
    double timeout;
    std::uint32_t seed;

    friend bool operator==(const GenerationRequest&, const GenerationRequest&) = default;
};

} // namespace orvane
