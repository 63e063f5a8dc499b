#pragma once

#include "OrvaneAI/Prompts/PromptLibrary.hpp"
#include "OrvaneAI/Runtime/LLMRuntime.hpp"
#include "OrvaneCore/JSON/JSONValue.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <type_traits>

// Checks that a model file works with a runtime on this machine and measures it: load, one
// classification of a fixed sample item, unload, and a report of what happened. Nothing
// escapes a run; every failure ends up in the report, and the model is unloaded on every path.
namespace orvane::AssistantSelfTest {

struct Report {
    bool runtimeAvailable = true;
    // The loaded model's backend as its raw value; "unknown" when the load failed.
    std::string backend;
    std::string modelDescription;
    double loadSeconds = 0;
    std::int64_t contextSize = 0;
    std::int64_t threads = 0;
    std::uint64_t estimatedMemoryBytes = 0;
    std::int64_t promptTokens = 0;
    std::int64_t completionTokens = 0;
    double promptTokensPerSecond = 0;
    double generationTokensPerSecond = 0;
    // From just before the load to just after the unload.
    double totalSeconds = 0;
    bool outputWasValidJSON = false;
    std::optional<std::string> fallbackReason;
    std::optional<std::string> error;

    friend bool operator==(const Report&, const Report&) = default;
};

// Keys are the field names; the two optional ones are left out when absent.
JSONValue toJSON(const Report& report);
// Every key but the two optional ones is required.
Report fromJSON(const JSONValue& value, std::type_identity<Report>);

// The cleanup candidate every self-test classifies: a large cache folder of a fictitious,
// installed application.
const JSONValue& sampleItem();

// Time-out of the sample generation, in seconds.
inline constexpr double generationTimeout = 120;

// Runs the test on `runtime`; `constrained` holds the answer to the classification grammar.
Report run(LLMRuntime& runtime, const std::filesystem::path& modelURL,
           const RuntimeLoadOptions& options, const PromptLibrary& prompts, bool constrained);

// The same with a new local runtime of this build, the bundled prompts and the grammar.
Report run(const std::filesystem::path& modelURL, const RuntimeLoadOptions& options);

} // namespace orvane::AssistantSelfTest
