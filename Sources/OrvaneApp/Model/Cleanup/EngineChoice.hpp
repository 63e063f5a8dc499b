#pragma once

#include "OrvaneCore/Records/AIEngine.hpp"
#include "OrvaneCore/Records/CloudLimitPeriod.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// What decides which engine answers a task, read afresh from the model on every question.
struct DeciderFacts {
    AIEngine chosen = AIEngine::local;
    // The runtime is linked, a pinned model is known and it is installed.
    bool localModelReady = false;
    // The pinned model speaks a prompt protocol that may decide, or deciding is forced.
    bool localMayDecide = false;
    bool cloudKeyStored = false;
    // The configured model name of the cloud client; none when no client can be made.
    std::optional<std::string> cloudModel;
    bool cloudWithinLimit = true;
    std::int64_t cloudTokenLimit = 0;
    CloudLimitPeriod cloudLimitPeriod = CloudLimitPeriod::month;
};

// Which engine may answer, which one does, and the sentence saying why it is not the chosen
// one. Pure rules; the model supplies the facts.
namespace EngineChoice {

// The lowest prompt protocol version whose model may make clean-up decisions.
inline constexpr int lowestDecidingProtocol = 2;
// Present in the environment (with any value), it lets an older model decide all the same.
inline constexpr const char* forceDecisionsVariable = "KESTRIN_FORCE_MODEL_DECISIONS";

bool canUse(AIEngine engine, const DeciderFacts& facts);
// The chosen engine, or the next usable one: the cloud falls back to the local model, and
// that to the rules.
AIEngine effective(const DeciderFacts& facts);
// None when the chosen engine answers (or the rules were chosen).
std::optional<std::string> fallbackReason(const DeciderFacts& facts);

} // namespace EngineChoice
} // namespace orvane
