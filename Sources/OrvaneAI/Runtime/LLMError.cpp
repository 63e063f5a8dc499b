/*
 * Builds each kind of model-runtime error together with the text that what() reports. The static
 * functions are the way in: they compose the description, then hand the case and its data to one
 * private constructor. The data stays apart from the text, so callers can read it without parsing
 * the message.
 */
#include "OrvaneAI/Runtime/LLMError.hpp"

#include <utility>

namespace orvane {

LLMError::LLMError(Case errorCase, const std::string& description, std::string payload,
                   std::int64_t promptTokens, std::int64_t contextSize)
    : Error(description), case_(errorCase), payload_(std::move(payload)),
      promptTokens_(promptTokens), contextSize_(contextSize) {}

LLMError LLMError::runtimeUnavailable(std::string reason) {
    // Composed before the call: within one argument list the move could empty the reason before it
    // is read.
    const std::string description = "Local model runtime unavailable: " + reason;
    return LLMError(Case::runtimeUnavailable, description, std::move(reason));
}

LLMError LLMError::modelLoadFailed(std::string reason) {
    const std::string description = "Model failed to load: " + reason;
    return LLMError(Case::modelLoadFailed, description, std::move(reason));
}

LLMError LLMError::contextOverflow(std::int64_t promptTokens, std::int64_t contextSize) {
    // Counts of 5000 and 4096 read "Prompt (5000 tokens) does not fit the context window (4096
    // tokens)".
    return LLMError(Case::contextOverflow,
                    "Prompt (" + std::to_string(promptTokens) +
                        " tokens) does not fit the context window (" + std::to_string(contextSize) +
                        " tokens)",
                    {}, promptTokens, contextSize);
}

LLMError LLMError::generationFailed(std::string reason) {
    const std::string description = "Generation failed: " + reason;
    return LLMError(Case::generationFailed, description, std::move(reason));
}

LLMError LLMError::notLoaded() {
    return LLMError(Case::notLoaded, "No model is loaded");
}

LLMError LLMError::invalidGrammar() {
    return LLMError(Case::invalidGrammar, "Output grammar was rejected by the runtime");
}

LLMError LLMError::timeout() {
    return LLMError(Case::timeout, "Generation timed out");
}

LLMError LLMError::cancelled() {
    return LLMError(Case::cancelled, "Generation was cancelled");
}

} // namespace orvane
