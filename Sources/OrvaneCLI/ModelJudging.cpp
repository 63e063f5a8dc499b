/*
 * Connects a caller's shared model runtime to the assistant that classifies cleanup candidates,
 * and turns its answers into verdicts for storage. The runtime is wrapped in a forwarding adapter,
 * the adapter is owned by a session, and the session is given to the assistant.
 */
#include "OrvaneCLI/ModelJudging.hpp"

#include "OrvaneAI/Prompts/PromptLibrary.hpp"
#include "OrvaneStorage/Verdicts/ModelDecision.hpp"

#include <utility>

namespace orvane::cli {
namespace {

// A session owns its runtime alone; this lends it one that the caller keeps a share of (a
// logging wrapper it also reads, for one).
class SharedRuntime final : public LLMRuntime {
public:
    // The pointer must not be null, since every override dereferences it without a check.
    explicit SharedRuntime(std::shared_ptr<LLMRuntime> runtime) : runtime_(std::move(runtime)) {}

    RuntimeInfo load(const std::filesystem::path& modelFile,
                     const RuntimeLoadOptions& options) override {
        return runtime_->load(modelFile, options);
    }
    // This unloads the shared runtime itself, so whoever else holds it finds the model gone too.
    void unload() noexcept override { runtime_->unload(); }
    std::optional<RuntimeInfo> info() const override { return runtime_->info(); }
    GenerationResult generate(const GenerationRequest& request, std::stop_token stop,
                              const TokenCallback& onToken) override {
        return runtime_->generate(request, std::move(stop), onToken);
    }

private:
    std::shared_ptr<LLMRuntime> runtime_;
};

} // namespace

RuntimeLoadOptions judgingLoadOptions() {
    return RuntimeLoadOptions{.contextSize = 4096, .preferGPU = true, .threads = 0};
}

std::shared_ptr<LocalModelSession> judgingSession(std::shared_ptr<LLMRuntime> runtime,
                                                  std::filesystem::path modelFile) {
    // The closure owns its copy of the path and gives the same file each time it is asked.
    return LocalModelSession::create(
        std::make_unique<SharedRuntime>(std::move(runtime)), judgingLoadOptions(),
        judgingIdleUnloadSeconds,
        [modelFile = std::move(modelFile)]() -> std::optional<std::filesystem::path> {
            return modelFile;
        });
}

Assistant judgingAssistant(std::shared_ptr<LLMRuntime> runtime, std::filesystem::path modelFile) {
    return Assistant(PromptLibrary::bundled(),
                     judgingSession(std::move(runtime), std::move(modelFile)));
}

ModelVerdict modelVerdict(const ModelClassification& classification, std::string modelVersion) {
    return ModelVerdict{
        .category = classification.category,
        .risk = classification.risk,
        .action = modelDecision(rawValue(classification.action)).value_or(ModelDecision::keep),
        .confidence = classification.confidence,
        .reason = classification.reason,
        .consequence = classification.consequence,
        .modelVersion = std::move(modelVersion),
    };
}

} // namespace orvane::cli
