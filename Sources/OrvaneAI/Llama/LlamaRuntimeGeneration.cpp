// LlamaRuntime::generate: one chat in, one text out, on the loaded model.

#include "OrvaneAI/Llama/Internal/LlamaLoaded.hpp"
#include "OrvaneAI/Llama/Internal/LlamaTextStream.hpp"
#include "OrvaneAI/Llama/LlamaRuntime.hpp"
#include "OrvaneAI/Output/OutputGrammar.hpp"
#include "OrvaneAI/Runtime/LLMError.hpp"
#include "OrvaneCore/Text/UTF8.hpp"

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace orvane {

namespace {

constexpr std::int32_t pieceBufferLength = 256;

// A library object freed through the table on every path.
template <typename T> class Owned {
public:
    // The release function is held by reference, so it must outlive this object. Pass a member of
    // the table; a lambda would be converted to a temporary that is gone by the time of the
    // destructor.
    Owned(T* value, const std::function<void(T*)>& release) : value_(value), release_(release) {}
    ~Owned() {
        if (value_ != nullptr) {
            release_(value_);
        }
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;

    T* get() const { return value_; }
    // Gives up ownership: the pointer becomes null and the destructor then does nothing.
    T* release() { return std::exchange(value_, nullptr); }
    explicit operator bool() const { return value_ != nullptr; }

private:
    T* value_;
    const std::function<void(T*)>& release_;
};

// What the library's abort callback reads: the generation's flag and the runtime's clock.
struct AbortCheck {
    const LlamaRuntime::AbortFlag* flag;
    const LlamaRuntime::Uptime* uptime;
};

// Called by the library while it computes. Returning true makes the running call stop, which
// `Feeder` sees as result 2. The clock is read on every call, so a deadline can end a long prompt
// slice midway.
bool abortCallback(void* data) {
    if (data == nullptr) {
        return false;
    }
    const auto* check = static_cast<const AbortCheck*>(data);
    return check->flag->shouldAbort((*check->uptime)());
}

// Installs the abort callback for one generation and removes it on every path.
class AbortCallbackInstallation {
public:
    AbortCallbackInstallation(const LlamaAPI& api, LlamaContext* context, AbortCheck& check)
        : api_(api), context_(context) {
        // The context keeps the address of `check`, so the caller must declare `check` before this
        // object and so destroy it after.
        api_.setAbortCallback(context_, abortCallback, &check);
    }
    ~AbortCallbackInstallation() { api_.setAbortCallback(context_, nullptr, nullptr); }
    AbortCallbackInstallation(const AbortCallbackInstallation&) = delete;
    AbortCallbackInstallation& operator=(const AbortCallbackInstallation&) = delete;

private:
    const LlamaAPI& api_;
    LlamaContext* context_;
};

// A message's content with every control token's text taken out, again until none is
// left, so that text from outside (a file name, a sample) can never spell one.
std::string withoutControlTokens(std::string content, const std::vector<std::string>& controls) {
    // One pass is not enough, because a removal can join its two sides into a new control text.
    // With the control text [x], the content [[x]x] becomes [x] after the first removal, and the
    // search continues past its start. The next pass removes that too. Each removal shortens the
    // content, so the loop ends.
    bool changed = true;
    while (changed) {
        changed = false;
        for (const auto& control : controls) {
            for (auto at = content.find(control); at != std::string::npos;
                 at = content.find(control, at)) {
                content.erase(at, control.size());
                changed = true;
            }
        }
    }
    return content;
}

struct Turn {
    std::string role;
    std::string content;
};

// Used when the model has no template or its template cannot be applied. The prompt ends with an
// opened assistant turn, so the model continues with the answer.
std::string fallbackPrompt(const std::vector<Turn>& turns) {
    std::string prompt;
    for (const auto& turn : turns) {
        prompt += "<|im_start|>" + turn.role + "\n" + turn.content + "<|im_end|>\n";
    }
    prompt += "<|im_start|>assistant\n";
    return prompt;
}

std::string renderPrompt(const LlamaAPI& api, const LlamaModel* model,
                         const std::vector<Turn>& turns) {
    const char* chatTemplate = api.chatTemplate(model);
    if (chatTemplate == nullptr) {
        return fallbackPrompt(turns);
    }
    std::vector<LlamaChatTurn> chat;
    // A first guess at the size that usually avoids a second rendering: one message of 100 bytes
    // gives 512 + 200 + 64 = 776.
    std::int64_t length = 512;
    for (const auto& turn : turns) {
        // These pointers borrow from `turns`, which must stay unchanged until the last template
        // call.
        chat.push_back({turn.role.c_str(), turn.content.c_str()});
        length += 2 * static_cast<std::int64_t>(turn.content.size()) + 64;
    }
    // The template call takes a 32-bit length, so a larger guess goes to the fallback instead of
    // being cut by the cast.
    if (length > std::numeric_limits<std::int32_t>::max() - 1) {
        return fallbackPrompt(turns);
    }
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    std::int32_t rendered = api.applyChatTemplate(chatTemplate, chat, true, buffer.data(),
                                                  static_cast<std::int32_t>(length));
    // A result above the given length means that the text did not fit. It is also the size needed,
    // so one retry at that size should do; if the second call asks for still more, the fallback is
    // used.
    if (rendered > length) {
        const std::int32_t needed = rendered;
        buffer.assign(static_cast<std::size_t>(needed) + 1, '\0');
        rendered = api.applyChatTemplate(chatTemplate, chat, true, buffer.data(), needed);
        if (rendered > needed) {
            return fallbackPrompt(turns);
        }
    }
    if (rendered < 0) {
        return fallbackPrompt(turns);
    }
    // The text is taken by its returned length. Repairing it keeps broken UTF-8 in a message from
    // reaching the tokenizer.
    return repairedUTF8(std::string_view(buffer.data(), static_cast<std::size_t>(rendered)));
}

std::vector<LlamaToken> tokenize(const LlamaAPI& api, const LlamaVocab* vocabulary,
                                 const std::string& prompt) {
    // One token per byte plus 16 for added special tokens, so a 20-byte prompt gets room for 36.
    // An empty prompt still has a valid buffer.
    std::vector<LlamaToken> tokens(prompt.size() + 16, 0);
    const auto capacity = static_cast<std::int32_t>(
        std::min<std::size_t>(tokens.size(), std::numeric_limits<std::int32_t>::max()));
    // Special tokens are parsed so that the template's markers become control tokens. Message
    // contents were stripped of such texts before, so they do not add markers of their own.
    std::int32_t count = api.tokenize(vocabulary, prompt, tokens.data(), capacity, true, true);
    // A negative count asks for more room: -50 means a second call with room for 50. The smallest
    // 32-bit value is excluded because it cannot be negated.
    if (count < 0 && count != std::numeric_limits<std::int32_t>::min()) {
        tokens.assign(static_cast<std::size_t>(-count), 0);
        count = api.tokenize(vocabulary, prompt, tokens.data(), -count, true, true);
    }
    if (count < 1) {
        throw LLMError::generationFailed("Tokenisation failed");
    }
    tokens.resize(static_cast<std::size_t>(count));
    return tokens;
}

// The sampler chain: the grammar first when there is one, then a greedy pick or the
// seeded draw after top-k, top-p and temperature.
LlamaSampler* makeSamplerChain(const LlamaAPI& api, const LlamaVocab* vocabulary,
                               const GenerationRequest& request) {
    LlamaSampler* chain = api.samplerChainInit();
    if (chain == nullptr) {
        throw LLMError::generationFailed("Sampler initialisation failed");
    }
    // Frees the half-built chain if a later step throws, as a rejected grammar does.
    Owned<LlamaSampler> owned(chain, api.samplerFree);

    std::optional<std::string> grammar;
    // An explicit grammar wins over the general JSON object grammar. With neither, the output is
    // unconstrained.
    if (const std::string* text = request.constraint.grammarText()) {
        grammar = *text;
    } else if (request.constraint.isJSONObject()) {
        grammar = std::string(OutputGrammar::genericObject);
    }
    if (grammar) {
        LlamaSampler* sampler = api.samplerGrammar(vocabulary, *grammar, "root");
        if (sampler == nullptr) {
            throw LLMError::invalidGrammar();
        }
        // Placed first so that the later samplers choose among tokens the grammar allows.
        api.samplerChainAdd(chain, sampler);
    }
    // Zero or a negative temperature means the most likely token, and the seed then has no effect.
    if (request.temperature <= 0) {
        api.samplerChainAdd(chain, api.samplerGreedy());
    } else {
        // Order matters: the candidates are cut to 40, then to the most likely ones that together
        // reach 0.9, with at least one kept. Temperature reshapes what remains before the seeded
        // draw.
        api.samplerChainAdd(chain, api.samplerTopK(40));
        api.samplerChainAdd(chain, api.samplerTopP(0.9f, 1));
        api.samplerChainAdd(chain, api.samplerTemperature(static_cast<float>(request.temperature)));
        api.samplerChainAdd(chain, api.samplerDistribution(request.seed));
    }
    // The chain owns its elements; the caller owns the chain.
    return owned.release();
}

// Feeds tokens and runs them: one slice of the prompt, or one generated token.
class Feeder {
public:
    Feeder(const LlamaAPI& api, LlamaContext* context, LlamaBatch* batch,
           const LlamaRuntime::AbortFlag& flag)
        : api_(api), context_(context), batch_(batch), flag_(flag) {}

    // Adds `tokens` at positions from the next one on, asking for logits on the last entry
    // only when `logitsOnLast`, and runs them.
    void run(const LlamaToken* tokens, std::size_t count, bool logitsOnLast) {
        // The same batch is reused for all slices, so the entries of the previous run have to go
        // first.
        api_.batchClear(batch_);
        for (std::size_t offset = 0; offset < count; ++offset) {
            const std::int32_t entry = api_.batchAddToken(batch_, 0, tokens[offset]);
            if (entry < 0) {
                throw LLMError::generationFailed("Batch rejected a token (" +
                                                 std::to_string(entry) + ")");
            }
            // Positions continue across calls: after a prompt of 1200 tokens at positions 0 to
            // 1199, the first generated token gets 1200.
            const auto position = static_cast<std::int32_t>(next_ + offset);
            if (!api_.batchSetPosition(batch_, entry, &position)) {
                throw LLMError::generationFailed("Batch rejected a position");
            }
            // Logits are costly and sampling reads just the last ones, so the other entries do
            // without.
            api_.batchSetOutputLogits(batch_, entry, logitsOnLast && offset + 1 == count);
        }
        const std::int32_t result = api_.process(context_, 1, batch_);
        if (result == 1) {
            throw LLMError::generationFailed("Context window is full");
        }
        if (result == 2) {
            // The library reports one code for both reasons to stop. The flag tells them apart,
            // and a cancellation wins when the deadline has passed as well.
            throw flag_.isCancelled() ? LLMError::cancelled() : LLMError::timeout();
        }
        if (result != 0) {
            throw LLMError::generationFailed("llama_process returned " + std::to_string(result));
        }
        // Advanced only after success, so `next_` counts the tokens the context really holds.
        next_ += count;
    }

private:
    const LlamaAPI& api_;
    LlamaContext* context_;
    LlamaBatch* batch_;
    const LlamaRuntime::AbortFlag& flag_;
    std::size_t next_ = 0;
};

// The bytes of a token's piece; a piece longer than the buffer is fetched again at the
// length the library asks for.
void appendPiece(const LlamaAPI& api, const LlamaVocab* vocabulary, LlamaToken token,
                 std::vector<char>& buffer, std::string& bytes) {
    // Special tokens are not rendered, so a control token can give no bytes at all. A piece may
    // also end in the middle of a UTF-8 character, which is why raw bytes are collected here and
    // repaired later.
    std::int32_t length = api.tokenToPiece(vocabulary, token, buffer.data(),
                                           static_cast<std::int32_t>(buffer.size()), 0, false);
    // A piece of 300 bytes returns -300 for the 256-byte buffer and is fetched again into one of
    // 300. The shared buffer keeps its size.
    if (length < 0 && length != std::numeric_limits<std::int32_t>::min()) {
        std::vector<char> larger(static_cast<std::size_t>(-length));
        length = api.tokenToPiece(vocabulary, token, larger.data(), -length, 0, false);
        if (length > 0) {
            bytes.append(larger.data(), static_cast<std::size_t>(length));
        }
        return;
    }
    if (length > 0) {
        bytes.append(buffer.data(), static_cast<std::size_t>(length));
    }
}

} // namespace

GenerationResult LlamaRuntime::generate(const GenerationRequest& request, std::stop_token stop,
                                        const TokenCallback& onToken) {
    auto flag = std::make_shared<AbortFlag>();
    {
        std::lock_guard guard(currentLock_);
        // Registered before the work is queued, so an unload also cancels generations that are
        // still waiting their turn.
        inFlight_.push_back(flag);
    }
    // Removes the flag on return and on an exception alike. Matching by address takes out this
    // call's entry and leaves those of other callers.
    struct Deregistration {
        LlamaRuntime& runtime;
        const AbortFlag* flag;
        ~Deregistration() {
            std::lock_guard guard(runtime.currentLock_);
            std::erase_if(runtime.inFlight_,
                          [this](const auto& each) { return each.get() == flag; });
        }
    } deregistration{*this, flag.get()};

    // If a stop was already requested, the callback runs right here and the generation ends at its
    // first check. Being declared last, this object is destroyed first, and its destructor waits
    // for a callback running on another thread, so `flag` is still alive whenever it is used.
    std::stop_callback onStop(stop, [&flag] { flag->cancel(); });
    return queue_.sync([&] { return generateSync(request, *flag, onToken); });
}

GenerationResult LlamaRuntime::generateSync(const GenerationRequest& request, AbortFlag& flag,
                                            const TokenCallback& onToken) {
    if (!loaded_ || loaded_->context == nullptr || loaded_->vocabulary == nullptr) {
        throw LLMError::notLoaded();
    }
    // Catches a cancellation that came while the request waited in the queue, before any work is
    // done.
    if (flag.isCancelled()) {
        throw LLMError::cancelled();
    }
    LlamaContext* context = loaded_->context;
    const LlamaVocab* vocabulary = loaded_->vocabulary;

    // Set on the queue and not in `generate`, so that waiting does not use up the time limit.
    flag.setDeadline(uptime_() + request.timeout);
    AbortCheck check{&flag, &uptime_};
    AbortCallbackInstallation installation(api_, context, check);

    std::vector<Turn> turns;
    for (const auto& message : request.messages) {
        turns.push_back({std::string(rawValue(message.role)),
                         withoutControlTokens(message.content, loaded_->controlTokens)});
    }
    const std::string prompt = renderPrompt(api_, loaded_->model, turns);
    const std::vector<LlamaToken> promptTokens = tokenize(api_, vocabulary, prompt);

    const auto promptCount = static_cast<std::int64_t>(promptTokens.size());
    const std::int64_t contextSize = api_.contextLength(context);
    // A limit of zero or less still allows one token.
    const std::int64_t limit = std::max<std::int64_t>(1, request.maxTokens);
    // The prompt and the full allowance must fit before anything runs. With a context of 2048 and
    // 1800 prompt tokens, a limit of 248 passes and 249 is refused.
    if (contextSize < promptCount + limit) {
        throw LLMError::contextOverflow(promptCount, contextSize);
    }

    // Every generation starts again at position 0, matching the new `Feeder`; entries left from
    // the previous chat would collide with those positions.
    api_.clearMemory(context);
    Owned<LlamaBatch> batch(api_.batchInit(context), api_.batchFree);
    if (!batch) {
        throw LLMError::generationFailed("Batch allocation failed");
    }
    Owned<LlamaSampler> chain(makeSamplerChain(api_, vocabulary, request), api_.samplerFree);

    // At least 1, because a slice size of zero would keep the loop below from advancing.
    const std::size_t sliceSize = std::max<std::uint32_t>(1, api_.batchSize(context));
    Feeder feeder(api_, context, batch.get(), flag);
    const double promptStart = uptime_();
    // With slices of 512, a prompt of 1200 tokens runs as 512, 512 and 176. Logits are requested
    // in the last slice alone, where 1024 + 512 reaches past the end.
    for (std::size_t first = 0; first < promptTokens.size(); first += sliceSize) {
        const std::size_t count = std::min(sliceSize, promptTokens.size() - first);
        feeder.run(promptTokens.data() + first, count, first + sliceSize >= promptTokens.size());
    }
    // The library may still be computing when `process` returns; waiting here charges that time to
    // the prompt and not to the generation.
    api_.synchronize(context);
    const double promptEnd = uptime_();
    // A cancellation can arrive after the library's last check, when the slice itself still
    // succeeded.
    if (flag.isCancelled()) {
        throw LLMError::cancelled();
    }

    GenerationResult result;
    result.promptTokens = promptCount;
    std::string bytes;
    LlamaTextStream stream;
    std::vector<char> piece(pieceBufferLength);
    std::int64_t produced = 0;
    std::optional<std::string> cutText;
    for (;;) {
        // Text produced before the deadline is kept and returned with a timeout reason; without
        // any bytes there is nothing to return, so it becomes an error.
        if (uptime_() > flag.deadline()) {
            if (bytes.empty()) {
                throw LLMError::timeout();
            }
            result.stopReason = GenerationResult::StopReason::timeout;
            break;
        }
        const LlamaToken token = api_.sample(chain.get(), context, -1);
        // Tested before the token is rendered or counted, so the end token appears neither in the
        // text nor in `completionTokens`.
        if (api_.isEndOfGeneration(vocabulary, token)) {
            result.stopReason = GenerationResult::StopReason::endOfText;
            break;
        }
        appendPiece(api_, vocabulary, token, piece, bytes);
        ++produced;

        if (!request.stop.empty()) {
            // The whole text is searched after each token, because a stop sequence can be spread
            // over several tokens.
            const std::string text = repairedUTF8(bytes);
            for (const auto& sequence : request.stop) {
                // An empty sequence would match at position 0 and cut away the whole text.
                if (sequence.empty()) {
                    continue;
                }
                if (const auto at = text.find(sequence); at != std::string::npos) {
                    cutText = text.substr(0, at);
                    break;
                }
            }
            if (cutText) {
                result.stopReason = GenerationResult::StopReason::stopSequence;
                // Leaves before `onToken`, so the token that completes a stop sequence is not
                // streamed. It is still counted as produced.
                break;
            }
        }
        if (onToken) {
            const std::string ready = stream.take(bytes);
            if (!ready.empty()) {
                onToken(ready);
            }
        }
        // Checked before the token is fed back, since its logits would not be used: a limit of 3
        // needs two further runs after the prompt.
        if (produced >= limit) {
            result.stopReason = GenerationResult::StopReason::maxTokens;
            break;
        }
        // Puts the chosen token into the context and asks for its logits, from which the next
        // round samples.
        feeder.run(&token, 1, true);
        if (flag.isCancelled()) {
            throw LLMError::cancelled();
        }
    }

    // The cut text comes from an already repaired copy. The other exits repair here, which also
    // deals with a character left unfinished by the limit or the deadline.
    result.text = cutText ? std::move(*cutText) : repairedUTF8(bytes);
    result.completionTokens = produced;
    result.promptSeconds = promptEnd - promptStart;
    result.generationSeconds = uptime_() - promptEnd;
    return result;
}

} // namespace orvane
