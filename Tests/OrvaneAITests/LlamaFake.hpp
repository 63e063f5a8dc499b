/*
 * Fills a table of calls with lambdas that share one object: a test sets the script fields, hands
 * the table to the runtime, then reads the recorded fields. Script fields are read at the moment
 * of each call, so a test may change them between calls. Model, context, memory and synchronize
 * calls leave ordered text in one event list, while batches and sampler chains are tracked by live
 * counts. The handles given out are made-up addresses that serve only as identities and must never
 * be dereferenced.
 */
#pragma once

// A scripted stand-in for llama.cpp behind the runtime's table of calls: it records what
// the runtime asks of the library and answers from a script, so that fallbacks, slicing,
// result codes and streaming can be checked where a real model cannot produce them.

#include "OrvaneAI/Llama/LlamaAPI.hpp"
#include "OrvaneAI/Llama/LlamaRuntime.hpp"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane::testing {

// One token as it stood in a batch. A position of -1 or false logits means the runtime set nothing
// after adding the token, or set that very value.
struct FakeEntry {
    LlamaToken token = 0;
    std::int32_t position = -1;
    bool logits = false;
};

class LlamaFake {
public:
    // Loading.
    bool gpuSupported = false;
    // Decides per attempt, so a fallback can be scripted: returning gpuLayers == 0 refuses every
    // load that asks for layers on the GPU and accepts the one that asks for none.
    std::function<bool(std::int32_t gpuLayers)> modelLoads = [](std::int32_t) { return true; };
    std::function<bool(const LlamaContextSettings&)> contextCreates =
        [](const LlamaContextSettings&) { return true; };
    std::int32_t trainedLength = 4096;
    std::uint64_t weights = 1000;
    std::int32_t layers = 2;
    std::int32_t width = 8;
    std::vector<std::string> controlTokens{"</s>"};

    // Generation.
    const char* chatTemplate = nullptr;
    // The template call's answer for a buffer of the given length (it writes what fits).
    std::function<std::int32_t(std::int32_t length, char* buffer)> renderTemplate;
    // Sets the length of every tokenized prompt, whatever its text. With 10 tokens and a batchSize
    // of 4, a prompt needs at least three batches; the fake itself does not enforce batchSize.
    std::int32_t promptTokenCount = 10;
    std::uint32_t batchSize = 512;
    bool batchAvailable = true;
    bool chainAvailable = true;
    bool grammarAccepted = true;
    // Only a negative answer matters: it is returned as the failure. Otherwise, or when this is
    // unset, the caller gets the entry's index.
    std::function<std::int32_t(std::int32_t entryIndex)> addTokenResult;
    bool positionsAccepted = true;
    // Answers of `process`, in order; 0 when the list runs out.
    std::deque<std::int32_t> processResults;
    // Runs inside each `process` call (after the result is taken), with the abort callback.
    std::function<void(bool (*)(void*), void*)> duringProcess;
    // Tokens `sample` returns, in order; then the end-of-generation token.
    std::deque<LlamaToken> sampled;
    std::map<LlamaToken, std::string> pieces;
    static constexpr LlamaToken endOfGeneration = 2;

    // What the runtime did.
    std::vector<std::string> events;
    // Holds refused attempts as well as successful ones, in the order they were made.
    std::vector<std::int32_t> loadedGPULayers;
    std::vector<LlamaContextSettings> contextSettings;
    std::vector<std::string> tokenizedTexts;
    std::vector<std::vector<FakeEntry>> processedBatches;
    std::vector<std::string> chain;
    std::vector<std::int32_t> templateLengths;
    std::vector<std::int32_t> pieceLengths;
    bool abortCallbackInstalled = false;
    // Raised by each successful init and lowered by each free, so 0 at the end of a test means the
    // two balance.
    int liveBatches = 0;
    int liveChains = 0;

    LlamaAPI api();

private:
    // Makes a distinct handle and remembers its name for samplerChainAdd. Names are never erased,
    // so the growing map size gives fresh addresses: 0x5000, then 0x5010.
    LlamaSampler* sampler(const std::string& name) {
        auto* value =
            reinterpret_cast<LlamaSampler*>(std::uintptr_t{0x5000} + 16 * samplerNames_.size());
        samplerNames_[value] = name;
        return value;
    }

    std::vector<FakeEntry> batch_;
    int models_ = 0;
    std::map<LlamaSampler*, std::string> samplerNames_;
    bool (*abortCallback_)(void*) = nullptr;
    void* abortData_ = nullptr;
};

// Each lambda that needs the fake holds a plain pointer to it, so the object must stay at the same
// address and outlive every copy of the table.
inline LlamaAPI LlamaFake::api() {
    LlamaAPI api;
    auto* fake = this;

    api.initializeBackend = [] {};
    api.supportsGPUOffload = [fake] { return fake->gpuSupported; };
    api.loadModel = [fake](const std::string&, std::int32_t gpuLayers) -> LlamaModel* {
        fake->loadedGPULayers.push_back(gpuLayers);
        if (!fake->modelLoads(gpuLayers)) {
            fake->events.push_back("load failed");
            return nullptr;
        }
        // Only successful loads are numbered. Model 2 gets address 32, and freeModel divides by 16
        // to name the same number in its event.
        const int number = ++fake->models_;
        fake->events.push_back("load model " + std::to_string(number));
        return reinterpret_cast<LlamaModel*>(static_cast<std::uintptr_t>(number) * 16);
    };
    api.freeModel = [fake](LlamaModel* model) {
        fake->events.push_back("free model " +
                               std::to_string(reinterpret_cast<std::uintptr_t>(model) / 16));
    };
    api.trainedContextLength = [fake](const LlamaModel*) { return fake->trainedLength; };
    api.createContext = [fake](LlamaModel*, const LlamaContextSettings& settings) -> LlamaContext* {
        fake->contextSettings.push_back(settings);
        if (!fake->contextCreates(settings)) {
            fake->events.push_back("context failed");
            return nullptr;
        }
        fake->events.push_back("create context");
        return reinterpret_cast<LlamaContext*>(std::uintptr_t{0x1000});
    };
    api.freeContext = [fake](LlamaContext*) { fake->events.push_back("free context"); };
    api.modelDescription = [](const LlamaModel*) { return std::string("fake 1B F16"); };
    api.modelSize = [fake](const LlamaModel*) { return fake->weights; };
    api.layerCount = [fake](const LlamaModel*) { return fake->layers; };
    api.embeddingWidth = [fake](const LlamaModel*) { return fake->width; };
    api.contextLength = [fake](const LlamaContext*) {
        // Answers with the length most recently asked for, so createContext must have been called
        // first; on an empty list back() is undefined.
        return fake->contextSettings.back().contextLength;
    };
    api.batchSize = [fake](const LlamaContext*) { return fake->batchSize; };

    api.vocabulary = [](const LlamaModel*) {
        return reinterpret_cast<const LlamaVocab*>(std::uintptr_t{0x2000});
    };
    api.controlTokenTexts = [fake](const LlamaVocab*) { return fake->controlTokens; };
    api.setAbortCallback = [fake](LlamaContext*, bool (*callback)(void*), void* data) {
        // A null callback counts as removal, which lets a test check that the runtime took its
        // callback away again.
        fake->abortCallbackInstalled = callback != nullptr;
        fake->abortCallback_ = callback;
        fake->abortData_ = data;
    };
    api.chatTemplate = [fake](const LlamaModel*) { return fake->chatTemplate; };
    api.applyChatTemplate = [fake](const char*, const std::vector<LlamaChatTurn>&, bool,
                                   char* buffer, std::int32_t length) {
        fake->templateLengths.push_back(length);
        // An unset renderTemplate throws std::bad_function_call, so a test that gets here must
        // supply one.
        return fake->renderTemplate(length, buffer);
    };
    api.tokenize = [fake](const LlamaVocab*, const std::string& text, LlamaToken* tokens,
                          std::int32_t capacity, bool, bool) -> std::int32_t {
        fake->tokenizedTexts.push_back(text);
        // A short buffer gets the needed size as a negative number and no tokens: capacity 4 for
        // 10 tokens returns -10. A retry with room writes 100 to 109, and the text is then listed
        // twice in tokenizedTexts.
        if (capacity < fake->promptTokenCount) {
            return -fake->promptTokenCount;
        }
        for (std::int32_t i = 0; i < fake->promptTokenCount; ++i) {
            tokens[i] = 100 + i;
        }
        return fake->promptTokenCount;
    };
    api.tokenToPiece = [fake](const LlamaVocab*, LlamaToken token, char* buffer,
                              std::int32_t length, std::int32_t, bool) -> std::int32_t {
        fake->pieceLengths.push_back(length);
        // A token without a scripted piece yields an empty one and returns 0. A 5-byte piece
        // offered 3 bytes returns -5 and writes nothing; no terminator is ever added.
        const std::string& piece = fake->pieces[token];
        const auto size = static_cast<std::int32_t>(piece.size());
        if (size > length) {
            return -size;
        }
        std::memcpy(buffer, piece.data(), piece.size());
        return size;
    };
    api.isEndOfGeneration = [](const LlamaVocab*, LlamaToken token) {
        return token == endOfGeneration;
    };
    api.clearMemory = [fake](LlamaContext*) { fake->events.push_back("clear memory"); };
    api.synchronize = [fake](LlamaContext*) { fake->events.push_back("synchronize"); };

    api.batchInit = [fake](LlamaContext*) -> LlamaBatch* {
        if (!fake->batchAvailable) {
            return nullptr;
        }
        ++fake->liveBatches;
        return reinterpret_cast<LlamaBatch*>(std::uintptr_t{0x3000});
    };
    api.batchFree = [fake](LlamaBatch*) { --fake->liveBatches; };
    // Only this empties the batch. Neither batchInit nor batchFree does, so entries left uncleared
    // show up again in the next processed batch.
    api.batchClear = [fake](LlamaBatch*) { fake->batch_.clear(); };
    api.batchAddToken = [fake](LlamaBatch*, std::int32_t, LlamaToken token) {
        const auto entry = static_cast<std::int32_t>(fake->batch_.size());
        if (fake->addTokenResult) {
            const std::int32_t result = fake->addTokenResult(entry);
            if (result < 0) {
                return result;
            }
        }
        fake->batch_.push_back({token, -1, false});
        return entry;
    };
    api.batchSetPosition = [fake](LlamaBatch*, std::int32_t entry, const std::int32_t* position) {
        if (!fake->positionsAccepted) {
            return false;
        }
        // An index that was never added makes at() throw instead of passing unnoticed.
        fake->batch_.at(static_cast<std::size_t>(entry)).position = *position;
        return true;
    };
    api.batchSetOutputLogits = [fake](LlamaBatch*, std::int32_t entry, bool logits) {
        fake->batch_.at(static_cast<std::size_t>(entry)).logits = logits;
    };
    api.process = [fake](LlamaContext*, std::int32_t, LlamaBatch*) {
        // Stores a copy before anything else happens, so later clearing or refilling leaves the
        // record intact.
        fake->processedBatches.push_back(fake->batch_);
        std::int32_t result = 0;
        if (!fake->processResults.empty()) {
            result = fake->processResults.front();
            fake->processResults.pop_front();
        }
        if (fake->duringProcess) {
            // The callback is null if none is installed, so the hook must check before calling it.
            // Its outcome does not alter the result, which was already taken from the script.
            fake->duringProcess(fake->abortCallback_, fake->abortData_);
        }
        return result;
    };

    api.samplerChainInit = [fake]() -> LlamaSampler* {
        if (!fake->chainAvailable) {
            return nullptr;
        }
        ++fake->liveChains;
        return reinterpret_cast<LlamaSampler*>(std::uintptr_t{0x4000});
    };
    api.samplerChainAdd = [fake](LlamaSampler*, LlamaSampler* element) {
        // A null or unknown element makes at() throw, so a rejected grammar cannot be added
        // silently.
        fake->chain.push_back(fake->samplerNames_.at(element));
    };
    // Counts every free, of a chain or of a single element, so freeing an element by itself also
    // lowers liveChains.
    api.samplerFree = [fake](LlamaSampler*) { --fake->liveChains; };
    api.samplerGrammar = [fake](const LlamaVocab*, const std::string& grammar,
                                const char* root) -> LlamaSampler* {
        if (!fake->grammarAccepted) {
            return nullptr;
        }
        return fake->sampler("grammar(" + std::string(root) + "):" + grammar);
    };
    api.samplerGreedy = [fake] { return fake->sampler("greedy"); };
    api.samplerTopK = [fake](std::int32_t k) {
        return fake->sampler("top-k " + std::to_string(k));
    };
    api.samplerTopP = [fake](float p, std::size_t kept) {
        // std::to_string prints six decimals, so 0.95 with 1 kept is recorded as "top-p 0.950000
        // 1".
        return fake->sampler("top-p " + std::to_string(p) + " " + std::to_string(kept));
    };
    api.samplerTemperature = [fake](float temperature) {
        return fake->sampler("temperature " + std::to_string(temperature));
    };
    api.samplerDistribution = [fake](std::uint32_t seed) {
        return fake->sampler("distribution " + std::to_string(seed));
    };
    api.sample = [fake](LlamaSampler*, LlamaContext*, std::int32_t) {
        // The chain has no influence on the token; it is only recorded. An empty script ends
        // generation, so a test cannot run on for lack of tokens.
        if (fake->sampled.empty()) {
            return endOfGeneration;
        }
        const LlamaToken token = fake->sampled.front();
        fake->sampled.pop_front();
        return token;
    };
    return api;
}

} // namespace orvane::testing
