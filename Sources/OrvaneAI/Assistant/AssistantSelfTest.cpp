/*
 * Loads a model, has it classify one fixed item, and turns the outcome into a flat report that can
 * be written to JSON and read back. The shorter run makes a runtime and hands it to the longer
 * one, which loads, generates, parses, unloads and takes the time in that order. Failures are
 * caught stage by stage, so a report keeps what was measured before the failure next to its error
 * text.
 */
#include "OrvaneAI/Assistant/AssistantSelfTest.hpp"

#include "OrvaneAI/Llama/LocalRuntimeFactory.hpp"
#include "OrvaneAI/Output/OutputGrammar.hpp"
#include "OrvaneAI/Output/OutputParseError.hpp"
#include "OrvaneAI/Output/OutputParser.hpp"
#include "OrvaneAI/Runtime/LLMError.hpp"

#include <chrono>
#include <exception>

namespace orvane::AssistantSelfTest {
namespace {

// Rethrows the stored exception to recover its type, which is what lets a catch-all block get at
// the message. The pointer must not be null, since rethrowing a null exception_ptr is undefined;
// the callers here pass the exception they are handling.
std::string errorText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        // An LLMError's what() is its description.
        return error.what();
    } catch (...) {
        return "Unknown error";
    }
}

// For example, 120 tokens in 4 seconds give 30. A zero time, as when nothing was generated or
// timed, gives 0 instead of a division that yields infinity or NaN, neither of which JSON can
// hold.
double rate(std::int64_t tokens, double seconds) {
    return seconds > 0 ? static_cast<double>(tokens) / seconds : 0;
}

// Temperature 0 and a fixed seed keep repeated self-tests comparable. The unconstrained form shows
// what the model answers without the grammar's help, with the same prompt and token limit.
GenerationRequest sampleRequest(const PromptLibrary& prompts, bool constrained) {
    // The sample is the system's own text, so it skips the sanitizer.
    return GenerationRequest(
        prompts.messages(AssistantTask::classify, {{"item", sampleItem().serialized(false)}}),
        prompts.prompt(AssistantTask::classify).maxTokens, 0,
        constrained ? OutputConstraint::grammar(OutputGrammar::classify(prompts.categories()))
                    : OutputConstraint::none(),
        {}, generationTimeout, 0);
}

} // namespace

// The key strings here are the contract with fromJSON: a field that is added or renamed has to
// change in both, or reading a written report fails on a missing required member.
JSONValue toJSON(const Report& report) {
    JSONValue::Object members{
        {"runtimeAvailable", JSONValue::from(report.runtimeAvailable)},
        {"backend", JSONValue::from(report.backend)},
        {"modelDescription", JSONValue::from(report.modelDescription)},
        {"loadSeconds", JSONValue::from(report.loadSeconds)},
        {"contextSize", JSONValue::from(report.contextSize)},
        {"threads", JSONValue::from(report.threads)},
        {"estimatedMemoryBytes", JSONValue::from(report.estimatedMemoryBytes)},
        {"promptTokens", JSONValue::from(report.promptTokens)},
        {"completionTokens", JSONValue::from(report.completionTokens)},
        {"promptTokensPerSecond", JSONValue::from(report.promptTokensPerSecond)},
        {"generationTokensPerSecond", JSONValue::from(report.generationTokensPerSecond)},
        {"totalSeconds", JSONValue::from(report.totalSeconds)},
        {"outputWasValidJSON", JSONValue::from(report.outputWasValidJSON)},
    };
    // An absent optional is left out and not written as null, so the presence of "error" alone
    // tells a reader that the run failed.
    if (report.fallbackReason) {
        members.emplace("fallbackReason", *report.fallbackReason);
    }
    if (report.error) {
        members.emplace("error", *report.error);
    }
    return JSONValue(std::move(members));
}

// The unused tag argument names the type to read, because overloads cannot differ by return type
// alone.
Report fromJSON(const JSONValue& value, std::type_identity<Report>) {
    Report report;
    report.runtimeAvailable = value.requiredMember<bool>("runtimeAvailable");
    report.backend = value.requiredMember<std::string>("backend");
    report.modelDescription = value.requiredMember<std::string>("modelDescription");
    report.loadSeconds = value.requiredMember<double>("loadSeconds");
    report.contextSize = value.requiredMember<std::int64_t>("contextSize");
    report.threads = value.requiredMember<std::int64_t>("threads");
    report.estimatedMemoryBytes = value.requiredMember<std::uint64_t>("estimatedMemoryBytes");
    report.promptTokens = value.requiredMember<std::int64_t>("promptTokens");
    report.completionTokens = value.requiredMember<std::int64_t>("completionTokens");
    report.promptTokensPerSecond = value.requiredMember<double>("promptTokensPerSecond");
    report.generationTokensPerSecond = value.requiredMember<double>("generationTokensPerSecond");
    report.totalSeconds = value.requiredMember<double>("totalSeconds");
    report.outputWasValidJSON = value.requiredMember<bool>("outputWasValidJSON");
    report.fallbackReason = value.optionalMember<std::string>("fallbackReason");
    report.error = value.optionalMember<std::string>("error");
    return report;
}

// Built on the first call and kept until the program ends, so the returned reference stays valid;
// the language makes this first initialisation thread-safe.
const JSONValue& sampleItem() {
    // The place of a per-user application cache here (the XDG cache folder).
    static const JSONValue item = JSONValue::object({
        {"path", "~/.cache/com.example.ExampleBuilder"},
        {"kind", "folder"},
        {"size_bytes", 2400000000},
        {"files", 18400},
        {"modified_days_ago", 41},
        {"accessed_days_ago", 12},
        {"owner_app", "Example Builder"},
        {"owner_installed", true},
        {"in_use", false},
        {"location", "Caches"},
    });
    return item;
}

// A failed load skips the generation but still goes through the unload and the timing below, so
// both outcomes give a complete report.
Report run(LLMRuntime& runtime, const std::filesystem::path& modelURL,
           const RuntimeLoadOptions& options, const PromptLibrary& prompts, bool constrained) {
    const auto started = std::chrono::steady_clock::now();
    Report report;
    // Set before the load, so it stays in place when the load throws and is replaced only by a
    // real backend.
    report.backend = "unknown";
    std::optional<RuntimeInfo> loaded;
    try {
        loaded = runtime.load(modelURL, options);
    } catch (...) {
        report.error = errorText(std::current_exception());
    }
    if (loaded) {
        report.backend = std::string(rawValue(loaded->backend));
        report.modelDescription = loaded->modelDescription;
        report.loadSeconds = loaded->loadSeconds;
        report.contextSize = loaded->contextSize;
        report.threads = loaded->threads;
        report.estimatedMemoryBytes = loaded->estimatedMemoryBytes;
        report.fallbackReason = loaded->fallbackReason;
        // A separate try from the load: when the generation fails, the load figures copied above
        // stay in the report beside the error.
        try {
            const GenerationResult result = runtime.generate(sampleRequest(prompts, constrained));
            // An answer that does not parse is a result and not an error: only the flag turns
            // false, and the token counts and rates below are still filled in.
            try {
                // The parsed classification is dropped; the call matters only for whether it
                // throws. The flag therefore says that the classification parser accepts the
                // answer, which asks for more than the name's valid JSON.
                OutputParser::classification(result.text);
                report.outputWasValidJSON = true;
            } catch (const OutputParseError&) {
                report.outputWasValidJSON = false;
            }
            report.promptTokens = result.promptTokens;
            report.completionTokens = result.completionTokens;
            report.promptTokensPerSecond = rate(result.promptTokens, result.promptSeconds);
            report.generationTokensPerSecond =
                rate(result.completionTokens, result.generationSeconds);
        } catch (...) {
            report.error = errorText(std::current_exception());
        }
    }
    // Outside both try blocks, so it runs after a failed load or generation too. It comes before
    // the clock is read because the total includes the unload.
    runtime.unload();
    report.totalSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // True even when the load failed: the flag says that a runtime existed, and the error tells
    // whether the model worked on it.
    report.runtimeAvailable = true;
    return report;
}

Report run(const std::filesystem::path& modelURL, const RuntimeLoadOptions& options) {
    const auto runtime = LocalRuntimeFactory::make();
    // Without a runtime the report is the only one with runtimeAvailable false, and its timings
    // and counts stay 0.
    if (!runtime) {
        Report report;
        report.runtimeAvailable = false;
        report.backend = "unknown";
        report.error =
            LLMError::runtimeUnavailable(std::string(LocalRuntimeFactory::unavailableReason))
                .what();
        return report;
    }
    try {
        // The bundled prompts are loaded while the arguments are evaluated, so a failure there
        // reaches the catch before the other run has started.
        return run(*runtime, modelURL, options, PromptLibrary::bundled(), true);
    } catch (...) {
        // Only the bundled prompts can fail here; the runtime is unloaded with it.
        Report report;
        // runtimeAvailable keeps its default of true here, since a runtime had been made.
        report.backend = "unknown";
        report.error = errorText(std::current_exception());
        return report;
    }
}

} // namespace orvane::AssistantSelfTest
