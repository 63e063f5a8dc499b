#include "OrvaneCLI/LoggingRuntime.hpp"

#include "OrvaneCLI/Output.hpp"

#include <cstdlib>
#include <exception>
#include <string>
#include <utility>

namespace orvane::cli {

LoggingRuntime::LoggingRuntime() : LoggingRuntime(std::make_unique<LlamaRuntime>()) {}

LoggingRuntime::LoggingRuntime(std::unique_ptr<LlamaRuntime> inner) : inner_(std::move(inner)) {}

RuntimeInfo LoggingRuntime::load(const std::filesystem::path& modelFile,
                                 const RuntimeLoadOptions& options) {
    return inner_->load(modelFile, options);
}

void LoggingRuntime::unload() noexcept {
    inner_->unload();
}

std::optional<RuntimeInfo> LoggingRuntime::info() const {
    return inner_->info();
}

GenerationResult LoggingRuntime::generate(const GenerationRequest& request, std::stop_token stop,
                                          const TokenCallback& onToken) {
    try {
        GenerationResult result = inner_->generate(request, std::move(stop), onToken);
        log(request, "--- reply: " + result.text);
        return result;
    } catch (const std::exception& error) {
        // A generation that failed (a time-out on a busy machine, for one) is what one most
        // needs to see.
        log(request, std::string("--- failed: ") + error.what());
        throw;
    }
}

void LoggingRuntime::log(const GenerationRequest& request, const std::string& outcome) {
    // Looked up at every generation: only the variable's presence counts, whatever its value.
    if (std::getenv("KESTRIN_DEBUG_LLM") == nullptr) {
        return;
    }
    // The prompt on one line, so that each generation shows as exactly two lines.
    std::string text = "--- prompt: ";
    if (!request.messages.empty()) {
        for (const char c : request.messages.back().content) {
            if (c == '\n') {
                text += " ⏎ ";
            } else {
                text += c;
            }
        }
    }
    text += "\n";
    text += outcome;
    printProgress(text); // adds the last newline within the same single write
}

} // namespace orvane::cli
