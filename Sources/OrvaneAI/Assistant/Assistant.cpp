/*
 * One call makes at most two generations on the shared session: classify checks for a model,
 * sanitises the item once, and builds a request for each temperature, so the attempts differ in
 * nothing else.
 */
#include "OrvaneAI/Assistant/Assistant.hpp"

#include "OrvaneAI/Output/OutputGrammar.hpp"
#include "OrvaneAI/Output/OutputParseError.hpp"
#include "OrvaneAI/Output/OutputParser.hpp"
#include "OrvaneAI/Prompts/PromptSanitizer.hpp"
#include "OrvaneAI/Session/LocalModelSession.hpp"

#include <exception>
#include <utility>

namespace orvane {

Assistant::Assistant(PromptLibrary prompts, std::shared_ptr<LocalModelSession> local)
    : prompts_(std::move(prompts)), local_(std::move(local)) {}

GenerationRequest Assistant::request(const std::string& itemText, double temperature) const {
    // Messages, token limit and grammar categories come from the same prompt library, so the
    // grammar stays in step with the prompt.
    return GenerationRequest(
        prompts_.messages(AssistantTask::classify, {{"item", itemText}}),
        prompts_.prompt(AssistantTask::classify).maxTokens, temperature,
        OutputConstraint::grammar(OutputGrammar::classify(prompts_.categories())), {},
        timeoutSeconds, seed);
}

std::optional<ModelClassification> Assistant::classify(const JSONValue& item,
                                                       std::stop_token stop) const {
    if (!local_) {
        return std::nullopt;
    }
    try {
        if (!local_->isModelAvailable()) {
            return std::nullopt;
        }
        const std::string itemText =
            PromptSanitizer::json(item, maxItemStringLength).serialized(false);
        // The second pass raises the temperature because a repeat at 0 with the same prompt and
        // seed would most likely give the same unparsable text.
        for (const double temperature : {firstTemperature, retryTemperature}) {
            // A generation error ends the call: only an answer that does not parse is retried.
            const GenerationResult result = local_->generate(request(itemText, temperature), stop);
            try {
                return OutputParser::classification(result.text);
            } catch (const OutputParseError&) {
                // After the retry temperature this ends the loop, and the call falls through to
                // the empty result.
                continue;
            }
        }
    } catch (const std::exception&) {
        // Any failure (no model, load, overflow, time-out, cancellation) gives no verdict.
    }
    return std::nullopt;
}

} // namespace orvane
