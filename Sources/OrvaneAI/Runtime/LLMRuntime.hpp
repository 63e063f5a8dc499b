#pragma once

#include "OrvaneAI/Runtime/GenerationRequest.hpp"
#include "OrvaneAI/Runtime/GenerationResult.hpp"
#include "OrvaneAI/Runtime/RuntimeInfo.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string_view>

namespace orvane {

// Whatever runs a language model: the local llama runtime, the scripted mock, a logging
// wrapper. A runtime is empty or holds exactly one model; one object may be called from
// several threads at once and serialises its own state.
class LLMRuntime {
public:
    // Receives pieces of the output in order; may run on a thread of the runtime's own.
    using TokenCallback = std::function<void(std::string_view piece)>;

    virtual ~LLMRuntime() = default;

    // Contract: replaces whatever was loaded; throws LLMError (as a rule modelLoadFailed) and
    // leaves the runtime empty when the model cannot be loaded.
    virtual RuntimeInfo load(const std::filesystem::path& modelFile,
                             const RuntimeLoadOptions& options) = 0;
    // Never throws; harmless when nothing is loaded.
    virtual void unload() noexcept = 0;
    // None when nothing is loaded.
    virtual std::optional<RuntimeInfo> info() const = 0;
    // Contract: throws LLMError notLoaded without a model, otherwise the LLMError that fits.
    // A stop request is the caller's cancellation; an implementation that waits may end the
    // wait with CancellationError instead of LLMError cancelled.
    virtual GenerationResult generate(const GenerationRequest& request, std::stop_token stop,
                                      const TokenCallback& onToken) = 0;

    GenerationResult generate(const GenerationRequest& request, std::stop_token stop = {}) {
        return generate(request, std::move(stop), TokenCallback());
    }
};

} // namespace orvane
