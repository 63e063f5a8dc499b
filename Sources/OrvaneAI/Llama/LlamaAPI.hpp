#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvane {

// Handles of the library, opaque to everything but the library's own table. A fake table
// hands out any distinct non-null values; nothing above the table dereferences them.
struct LlamaModel;
struct LlamaContext;
struct LlamaVocab;
struct LlamaSampler;
class LlamaBatch;

using LlamaToken = std::int32_t;

// What a context is created with.
struct LlamaContextSettings {
    std::uint32_t contextLength = 0;
    std::uint32_t batchSize = 0;
    std::uint32_t microBatchSize = 0;
    std::uint32_t sequences = 1;
    std::int32_t threads = 1;
    // Whether the attempt runs on the GPU: the attention work and host operations go there too.
    bool offload = false;
};

// One turn as the template call takes it; both texts are NUL-terminated and outlive the call.
struct LlamaChatTurn {
    const char* role;
    const char* content;
};

// The llama.cpp calls the runtime makes, as one table, so that the runtime's own logic
// (fallbacks, slicing, result codes, streaming) can also run against a fake. The real
// table is `library()`; the batch calls of the extended-batch shape are mapped there onto
// this release's `llama_batch_init` and `llama_decode`.
struct LlamaAPI {
    // The library's table. Its logging is silenced by `initializeBackend`.
    static LlamaAPI library();

    // Silences logging, then initialises the backends; does nothing after its first call.
    std::function<void()> initializeBackend;
    std::function<bool()> supportsGPUOffload;

    // Null when the file cannot be loaded. `gpuLayers` is -1 for every layer, 0 for none.
    std::function<LlamaModel*(const std::string& path, std::int32_t gpuLayers)> loadModel;
    std::function<void(LlamaModel*)> freeModel;
    std::function<std::int32_t(const LlamaModel*)> trainedContextLength;
    // Null when the context cannot be created.
    std::function<LlamaContext*(LlamaModel*, const LlamaContextSettings&)> createContext;
    std::function<void(LlamaContext*)> freeContext;
    std::function<std::string(const LlamaModel*)> modelDescription;
    std::function<std::uint64_t(const LlamaModel*)> modelSize;
    std::function<std::int32_t(const LlamaModel*)> layerCount;
    std::function<std::int32_t(const LlamaModel*)> embeddingWidth;
    std::function<std::uint32_t(const LlamaContext*)> contextLength;
    std::function<std::uint32_t(const LlamaContext*)> batchSize;

    std::function<const LlamaVocab*(const LlamaModel*)> vocabulary;
    // The texts of the vocabulary's control tokens (never empty texts).
    std::function<std::vector<std::string>(const LlamaVocab*)> controlTokenTexts;
    // `callback` null removes the callback.
    std::function<void(LlamaContext*, bool (*callback)(void*), void* data)> setAbortCallback;
    // The model's default template, or null.
    std::function<const char*(const LlamaModel*)> chatTemplate;
    // The rendered length (possibly more than `length`), negative on failure.
    std::function<std::int32_t(const char* chatTemplate, const std::vector<LlamaChatTurn>&,
                               bool addAssistantStart, char* buffer, std::int32_t length)>
        applyChatTemplate;
    // The token count, or minus the capacity needed.
    std::function<std::int32_t(const LlamaVocab*, const std::string& text, LlamaToken* tokens,
                               std::int32_t capacity, bool addSpecial, bool parseSpecial)>
        tokenize;
    // The piece's byte count, or minus the length needed when `length` is too small.
    std::function<std::int32_t(const LlamaVocab*, LlamaToken, char* buffer, std::int32_t length,
                               std::int32_t leadingSpacesToStrip, bool renderSpecial)>
        tokenToPiece;
    std::function<bool(const LlamaVocab*, LlamaToken)> isEndOfGeneration;
    std::function<void(LlamaContext*)> clearMemory;
    std::function<void(LlamaContext*)> synchronize;

    // A batch holds up to the context's batch size of entries. Null when none can be made.
    std::function<LlamaBatch*(LlamaContext*)> batchInit;
    std::function<void(LlamaBatch*)> batchFree;
    std::function<void(LlamaBatch*)> batchClear;
    // The new entry's index, or a negative code.
    std::function<std::int32_t(LlamaBatch*, std::int32_t sequence, LlamaToken)> batchAddToken;
    // Whether the entry took the position.
    std::function<bool(LlamaBatch*, std::int32_t entry, const std::int32_t* position)>
        batchSetPosition;
    std::function<void(LlamaBatch*, std::int32_t entry, bool logits)> batchSetOutputLogits;
    // 0 done; 1 no room left in the context; 2 aborted by the abort callback; else a failure.
    std::function<std::int32_t(LlamaContext*, std::int32_t sequences, LlamaBatch*)> process;

    std::function<LlamaSampler*()> samplerChainInit;
    // The chain owns what is added to it.
    std::function<void(LlamaSampler* chain, LlamaSampler*)> samplerChainAdd;
    std::function<void(LlamaSampler*)> samplerFree;
    // Null when the library rejects the grammar.
    std::function<LlamaSampler*(const LlamaVocab*, const std::string& grammar, const char* root)>
        samplerGrammar;
    std::function<LlamaSampler*()> samplerGreedy;
    std::function<LlamaSampler*(std::int32_t k)> samplerTopK;
    std::function<LlamaSampler*(float p, std::size_t minimumKept)> samplerTopP;
    std::function<LlamaSampler*(float temperature)> samplerTemperature;
    std::function<LlamaSampler*(std::uint32_t seed)> samplerDistribution;
    // Samples from the logits of entry `index` (-1: the last with logits) and accepts the token.
    std::function<LlamaToken(LlamaSampler* chain, LlamaContext*, std::int32_t index)> sample;
};

} // namespace orvane
