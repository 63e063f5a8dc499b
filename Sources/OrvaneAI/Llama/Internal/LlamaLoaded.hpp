#pragma once

#include "OrvaneAI/Llama/LlamaAPI.hpp"
#include "OrvaneAI/Llama/LlamaRuntime.hpp"
#include "OrvaneAI/Runtime/RuntimeInfo.hpp"

#include <string>
#include <vector>

namespace orvane {

// What a successful load holds. It owns the model from the moment it exists and the context
// once one is set, and frees the context first, then the model.
struct LlamaRuntime::Loaded {
    Loaded(const LlamaAPI& api, LlamaModel* model) : api(api), model(model) {}
    ~Loaded() {
        if (context != nullptr) {
            api.freeContext(context);
        }
        api.freeModel(model);
    }
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;

    const LlamaAPI& api;
    LlamaModel* model;
    LlamaContext* context = nullptr;
    const LlamaVocab* vocabulary = nullptr;
    // Texts that must never reach the tokenizer from a message's content.
    std::vector<std::string> controlTokens;
    RuntimeInfo info;
};

} // namespace orvane
