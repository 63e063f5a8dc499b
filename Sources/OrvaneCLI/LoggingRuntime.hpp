#pragma once

#include "OrvaneAI/Llama/LlamaRuntime.hpp"
#include "OrvaneAI/Runtime/LLMRuntime.hpp"

#include <memory>
#include <string>

namespace orvane::cli {

// The tool's llama runtime, which can show what the model was asked and what it answered:
// with KESTRIN_DEBUG_LLM in the environment (any value, even empty), every generation that
// returns writes the last prompt message and the reply to standard error. Everything else is
// the wrapped runtime's own; this adds no state and no locking.
class LoggingRuntime final : public LLMRuntime {
public:
    // Around a fresh llama runtime.
    LoggingRuntime();
    explicit LoggingRuntime(std::unique_ptr<LlamaRuntime> inner);

    RuntimeInfo load(const std::filesystem::path& modelFile,
                     const RuntimeLoadOptions& options) override;
    void unload() noexcept override;
    std::optional<RuntimeInfo> info() const override;
    // Contract: the inner runtime's result or error unchanged; an error logs nothing.
    GenerationResult generate(const GenerationRequest& request, std::stop_token stop,
                              const TokenCallback& onToken) override;
    using LLMRuntime::generate;

    LlamaRuntime& inner() { return *inner_; }

private:
    // With KESTRIN_DEBUG_LLM set: the last prompt message and `outcome`, on standard error.
    static void log(const GenerationRequest& request, const std::string& outcome);

    std::unique_ptr<LlamaRuntime> inner_;
};

} // namespace orvane::cli
