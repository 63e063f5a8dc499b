#pragma once

#include "OrvaneAI/Output/ModelClassification.hpp"
#include "OrvaneAI/Prompts/PromptLibrary.hpp"
#include "OrvaneAI/Runtime/GenerationRequest.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace orvane {

class LocalModelSession;

// Asks the local model for a verdict on one cleanup candidate: the sanitised evidence in
// the classify prompt, one grammar-constrained generation, and one retry at a higher
// temperature when the answer does not parse. It keeps no state between calls and never
// throws: every failure is an absent classification, and the caller keeps its own decision.
class Assistant {
public:
    // Without a session the assistant has no local model.
    Assistant(PromptLibrary prompts, std::shared_ptr<LocalModelSession> local);

    // A stop request ends the waiting generation, which then gives no classification.
    std::optional<ModelClassification> classify(const JSONValue& item,
                                                std::stop_token stop = {}) const;

    // Longest string value of an item the model sees, in user-perceived characters.
    static constexpr std::size_t maxItemStringLength = 240;
    static constexpr double firstTemperature = 0;
    static constexpr double retryTemperature = 0.3;
    static constexpr double timeoutSeconds = 45;
    static constexpr std::uint32_t seed = 7;

private:
    // The request of one attempt with the item's compact JSON text.
    GenerationRequest request(const std::string& itemText, double temperature) const;

    PromptLibrary prompts_;
    std::shared_ptr<LocalModelSession> local_;
};

} // namespace orvane
