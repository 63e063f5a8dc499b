// The real table of llama.cpp calls behind `LlamaAPI`.

#include "OrvaneAI/Llama/Internal/LlamaBatch.hpp"
#include "OrvaneAI/Llama/LlamaAPI.hpp"

#include <array>
#include <llama.h>
#include <memory>
#include <mutex>

namespace orvane {
namespace {

// The handle structs have no definition of their own: a handle is the library's pointer under
// another type. These casts convert it back, so they hold only for handles that this table gave
// out. The const overloads keep a read-only handle from reaching a call that modifies the object.
llama_model* model(LlamaModel* handle) {
    return reinterpret_cast<llama_model*>(handle);
}
const llama_model* model(const LlamaModel* handle) {
    return reinterpret_cast<const llama_model*>(handle);
}
llama_context* context(LlamaContext* handle) {
    return reinterpret_cast<llama_context*>(handle);
}
const llama_context* context(const LlamaContext* handle) {
    return reinterpret_cast<const llama_context*>(handle);
}
const llama_vocab* vocab(const LlamaVocab* handle) {
    return reinterpret_cast<const llama_vocab*>(handle);
}
llama_sampler* sampler(LlamaSampler* handle) {
    return reinterpret_cast<llama_sampler*>(handle);
}
LlamaSampler* samplerHandle(llama_sampler* sampler) {
    return reinterpret_cast<LlamaSampler*>(sampler);
}

// Takes the place of the library's default logger, which writes to stderr.
void discardLog(ggml_log_level, const char*, void*) {}

} // namespace

// Fills the table with lambdas that capture nothing, so copies of it are independent and can be
// called for as long as the program runs. Handles created through one copy work with another.
LlamaAPI LlamaAPI::library() {
    LlamaAPI api;
    // Logging and the backends are process-wide: set up at the first load of any runtime,
    // never undone.
    api.initializeBackend = [] {
        // The static belongs to the lambda's body, not to the table, so all copies share one flag.
        // A second thread that arrives during the first call waits until the backends are ready.
        static std::once_flag once;
        std::call_once(once, [] {
            // Set before the backend starts, so that messages from the start-up itself are dropped
            // too.
            llama_log_set(discardLog, nullptr);
            llama_backend_init();
        });
    };
    api.supportsGPUOffload = [] { return llama_supports_gpu_offload(); };

    // The progress callback's return value tells the library whether to go on; returning false
    // would abandon the load. A failed load comes back as null, which `loadSync` turns into a
    // retry on the CPU or an error.
    api.loadModel = [](const std::string& path, std::int32_t gpuLayers) {
        llama_model_params params = llama_model_default_params();
        params.n_gpu_layers = gpuLayers;
        // The progress dots are written by the default callback; a caller waits silently.
        params.progress_callback = [](float, void*) { return true; };
        return reinterpret_cast<LlamaModel*>(llama_model_load_from_file(path.c_str(), params));
    };
    api.freeModel = [](LlamaModel* handle) { llama_model_free(model(handle)); };
    api.trainedContextLength = [](const LlamaModel* handle) {
        return llama_model_n_ctx_train(model(handle));
    };
    api.createContext = [](LlamaModel* handle, const LlamaContextSettings& settings) {
        llama_context_params params = llama_context_default_params();
        params.n_ctx = settings.contextLength;
        params.n_batch = settings.batchSize;
        params.n_ubatch = settings.microBatchSize;
        params.n_seq_max = settings.sequences;
        params.n_threads = settings.threads;
        // The library keeps separate thread counts for single tokens and for batches. Both get the
        // same value, so the prompt and the generated tokens run on equally many threads.
        params.n_threads_batch = settings.threads;
        params.offload_kqv = settings.offload;
        params.op_offload = settings.offload;
        // Turns off the library's own timing; the runtime measures with its own clock.
        params.no_perf = true;
        return reinterpret_cast<LlamaContext*>(llama_init_from_model(model(handle), params));
    };
    api.freeContext = [](LlamaContext* handle) { llama_free(context(handle)); };
    api.modelDescription = [](const LlamaModel* handle) {
        std::array<char, 256> buffer{};
        llama_model_desc(model(handle), buffer.data(), buffer.size());
        // The buffer starts zeroed and its last byte is forced to zero, so the string ends within
        // 256 bytes: a longer description is cut to 255, and one that was not written comes out
        // empty.
        buffer.back() = '\0';
        return std::string(buffer.data());
    };
    api.modelSize = [](const LlamaModel* handle) { return llama_model_size(model(handle)); };
    api.layerCount = [](const LlamaModel* handle) { return llama_model_n_layer(model(handle)); };
    api.embeddingWidth = [](const LlamaModel* handle) { return llama_model_n_embd(model(handle)); };
    api.contextLength = [](const LlamaContext* handle) { return llama_n_ctx(context(handle)); };
    api.batchSize = [](const LlamaContext* handle) { return llama_n_batch(context(handle)); };

    // The vocabulary belongs to the model: it is not freed separately and must not be used after
    // `freeModel`.
    api.vocabulary = [](const LlamaModel* handle) {
        return reinterpret_cast<const LlamaVocab*>(llama_model_get_vocab(model(handle)));
    };
    api.controlTokenTexts = [](const LlamaVocab* handle) {
        std::vector<std::string> texts;
        const llama_vocab* words = vocab(handle);
        for (llama_token token = 0; token < llama_vocab_n_tokens(words); ++token) {
            // Attributes are bit flags and a token can carry several, so the control bit is masked
            // out instead of comparing the whole value.
            if ((llama_vocab_get_attr(words, token) & LLAMA_TOKEN_ATTR_CONTROL) == 0) {
                continue;
            }
            const char* text = llama_vocab_get_text(words, token);
            // An empty text would make `withoutControlTokens` loop for ever, since it is found at
            // every position and erasing it shortens nothing.
            if (text != nullptr && text[0] != '\0') {
                texts.emplace_back(text);
            }
        }
        return texts;
    };
    // The context keeps `data` as a bare pointer until the callback is replaced, so the caller
    // must keep the object alive until then.
    api.setAbortCallback = [](LlamaContext* handle, bool (*callback)(void*), void* data) {
        llama_set_abort_callback(context(handle), callback, data);
    };
    api.chatTemplate = [](const LlamaModel* handle) {
        // A null name selects the model's default template. The text is owned by the model.
        return llama_model_chat_template(model(handle), nullptr);
    };
    api.applyChatTemplate = [](const char* chatTemplate, const std::vector<LlamaChatTurn>& turns,
                               bool addAssistantStart, char* buffer, std::int32_t length) {
        std::vector<llama_chat_message> messages;
        messages.reserve(turns.size());
        for (const auto& turn : turns) {
            // Copies the two pointers, not the texts.
            messages.push_back({turn.role, turn.content});
        }
        return llama_chat_apply_template(chatTemplate, messages.data(), messages.size(),
                                         addAssistantStart, buffer, length);
    };
    api.tokenize = [](const LlamaVocab* handle, const std::string& text, LlamaToken* tokens,
                      std::int32_t capacity, bool addSpecial, bool parseSpecial) {
        // The length is passed explicitly, so a NUL byte inside the text does not end it.
        return llama_tokenize(vocab(handle), text.data(), static_cast<std::int32_t>(text.size()),
                              tokens, capacity, addSpecial, parseSpecial);
    };
    api.tokenToPiece = [](const LlamaVocab* handle, LlamaToken token, char* buffer,
                          std::int32_t length, std::int32_t strip, bool renderSpecial) {
        // The library writes no terminating NUL; the returned count is the only end marker.
        return llama_token_to_piece(vocab(handle), token, buffer, length, strip, renderSpecial);
    };
    api.isEndOfGeneration = [](const LlamaVocab* handle, LlamaToken token) {
        return llama_vocab_is_eog(vocab(handle), token);
    };
    api.clearMemory = [](LlamaContext* handle) {
        // The flag also clears the stored data, not just the record of which positions are in use.
        llama_memory_clear(llama_get_memory(context(handle)), true);
    };
    api.synchronize = [](LlamaContext* handle) { llama_synchronize(context(handle)); };

    api.batchInit = [](LlamaContext* handle) -> LlamaBatch* {
        // The capacity is the context's own batch size, the same number from which the generation
        // derives its slices, so a full slice fits.
        const auto capacity = static_cast<std::int32_t>(llama_n_batch(context(handle)));
        if (capacity < 1) {
            return nullptr;
        }
        // Ownership passes to the caller as a raw pointer, to be returned through `batchFree`.
        return std::make_unique<LlamaBatch>(capacity).release();
    };
    api.batchFree = [](LlamaBatch* batch) { std::unique_ptr<LlamaBatch> owned(batch); };
    api.batchClear = [](LlamaBatch* batch) { batch->clear(); };
    api.batchAddToken = [](LlamaBatch* batch, std::int32_t sequence, LlamaToken token) {
        return batch->addToken(sequence, token);
    };
    api.batchSetPosition = [](LlamaBatch* batch, std::int32_t entry, const std::int32_t* position) {
        // A null position is refused before the batch is asked.
        return position != nullptr && batch->setPosition(entry, *position);
    };
    api.batchSetOutputLogits = [](LlamaBatch* batch, std::int32_t entry, bool logits) {
        batch->setOutputLogits(entry, logits);
    };
    // This release processes one sequence per call through `llama_decode`; the sequence
    // count the runtime passes is always 1.
    api.process = [](LlamaContext* handle, std::int32_t, LlamaBatch* batch) {
        return batch->decode(context(handle));
    };

    api.samplerChainInit = [] {
        return samplerHandle(llama_sampler_chain_init(llama_sampler_chain_default_params()));
    };
    // After this call the element must not be freed by anyone else; freeing the chain frees it.
    api.samplerChainAdd = [](LlamaSampler* chain, LlamaSampler* element) {
        llama_sampler_chain_add(sampler(chain), sampler(element));
    };
    api.samplerFree = [](LlamaSampler* chain) { llama_sampler_free(sampler(chain)); };
    api.samplerGrammar = [](const LlamaVocab* handle, const std::string& grammar,
                            const char* root) {
        return samplerHandle(llama_sampler_init_grammar(vocab(handle), grammar.c_str(), root));
    };
    // Greedy and distribution samplers choose a token, while top-k, top-p and temperature only
    // narrow or rescale the candidates. A chain therefore has to end with one of the former.
    api.samplerGreedy = [] { return samplerHandle(llama_sampler_init_greedy()); };
    api.samplerTopK = [](std::int32_t k) { return samplerHandle(llama_sampler_init_top_k(k)); };
    api.samplerTopP = [](float p, std::size_t minimumKept) {
        return samplerHandle(llama_sampler_init_top_p(p, minimumKept));
    };
    api.samplerTemperature = [](float temperature) {
        return samplerHandle(llama_sampler_init_temp(temperature));
    };
    api.samplerDistribution = [](std::uint32_t seed) {
        return samplerHandle(llama_sampler_init_dist(seed));
    };
    // Accepting the token advances stateful samplers such as the grammar, so this must be called
    // once per generated token.
    api.sample = [](LlamaSampler* chain, LlamaContext* handle, std::int32_t index) {
        return llama_sampler_sample(sampler(chain), context(handle), index);
    };
    return api;
}

} // namespace orvane
