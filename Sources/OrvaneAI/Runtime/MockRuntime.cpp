/*
 * Answers generation requests from a script, with call recording and an optional artificial delay.
 * A request is recorded, checked against the loaded state, delayed, then passed to the responder,
 * whose reply supplies both the callback's piece and the result. State shared between threads is
 * read and written under the lock, while waiting and replying happen outside it.
 */
#include "OrvaneAI/Runtime/MockRuntime.hpp"

#include "OrvaneAI/Runtime/CancellationError.hpp"
#include "OrvaneAI/Runtime/LLMError.hpp"
#include "OrvaneAI/Text/Graphemes.hpp"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <utility>

namespace orvane {

namespace {

// The replies not yet given out; shared by the copies of the responder.
class ReplyBox {
public:
    explicit ReplyBox(std::vector<std::string> replies)
        : replies_(replies.begin(), replies.end()) {}

    std::string next() {
        const std::lock_guard guard(lock_);
        if (replies_.empty()) {
            return {};
        }
        // The final reply is copied and kept, so replies "a" and "b" come out as a, b, b.
        if (replies_.size() == 1) {
            return replies_.front();
        }
        std::string reply = std::move(replies_.front());
        replies_.pop_front();
        return reply;
    }

private:
    std::mutex lock_;
    std::deque<std::string> replies_;
};

// Integer division stands in for a tokenizer: 11 characters give 2 and 3 give 0.
std::int64_t quarterLength(std::string_view text) {
    return static_cast<std::int64_t>(graphemes::count(text) / 4);
}

} // namespace

MockRuntime::MockRuntime(double delay, Responder responder, Waiter waiter)
    : responder_(std::move(responder)), waiter_(std::move(waiter)), delay_(delay) {}

// The box sits behind a shared pointer because std::function needs a copyable callable and a mutex
// is not one. generate also copies the responder, and those copies must draw from the same queue.
MockRuntime::MockRuntime(std::vector<std::string> responses)
    : MockRuntime(0, [box = std::make_shared<ReplyBox>(std::move(responses))](
                         const GenerationRequest&) { return box->next(); }) {}

MockRuntime::Waiter MockRuntime::realTimeWaiter() {
    return [](double seconds, std::stop_token stop) {
        std::mutex mutex;
        std::condition_variable_any wakeUp;
        std::unique_lock lock(mutex);
        const auto duration = std::chrono::duration<double>(seconds);
        // True when the stop token ended the wait.
        const bool stopped = wakeUp.wait_for(lock, stop, duration, [] { return false; });
        // wait_for returns the predicate's value, constantly false here, so the stop token
        // decides: a triggered stop gives false, a wait run to its end gives true.
        return !stopped && !stop.stop_requested();
    };
}

std::vector<GenerationRequest> MockRuntime::requests() const {
    const std::lock_guard guard(lock_);
    return requests_;
}

std::int64_t MockRuntime::loadCount() const {
    const std::lock_guard guard(lock_);
    return loadCount_;
}

std::int64_t MockRuntime::unloadCount() const {
    const std::lock_guard guard(lock_);
    return unloadCount_;
}

RuntimeInfo MockRuntime::load(const std::filesystem::path& modelFile,
                              const RuntimeLoadOptions& options) {
    RuntimeInfo info;
    info.backend = LLMBackend::mock;
    info.modelDescription = modelFile.filename().string();
    info.contextSize = options.contextSize;
    info.threads = 1;
    const std::lock_guard guard(lock_);
    loaded_ = info;
    ++loadCount_;
    return info;
}

void MockRuntime::unload() noexcept {
    const std::lock_guard guard(lock_);
    loaded_.reset();
    // Counted even when nothing was loaded.
    ++unloadCount_;
}

std::optional<RuntimeInfo> MockRuntime::info() const {
    const std::lock_guard guard(lock_);
    return loaded_;
}

GenerationResult MockRuntime::generate(const GenerationRequest& request, std::stop_token stop,
                                       const TokenCallback& onToken) {
    bool isLoaded = false;
    Responder responder;
    {
        const std::lock_guard guard(lock_);
        requests_.push_back(request);
        isLoaded = loaded_.has_value();
        // Copied so that the call below can run without the lock.
        responder = responder_;
    }
    if (!isLoaded) {
        throw LLMError::notLoaded();
    }
    if (delay_ > 0) {
        // A timeout that is negative or not finite is outside the contract; it is treated as
        // no time at all rather than as an endless or undefined wait.
        const double timeout =
            std::isfinite(request.timeout) ? std::max(request.timeout, 0.0) : 0.0;
        // A delay of 5 with a timeout of 2 waits 2 seconds and then reports the timeout; a delay
        // equal to the timeout still gets its reply.
        if (delay_ > timeout) {
            if (!waiter_(timeout, stop)) {
                throw CancellationError();
            }
            throw LLMError::timeout();
        }
        if (!waiter_(delay_, stop)) {
            throw CancellationError();
        }
    }
    // Without a delay the waiter is skipped, so an earlier stop request is noticed here.
    if (stop.stop_requested()) {
        throw LLMError::cancelled();
    }
    std::string reply = responder(request);
    if (onToken) {
        onToken(reply);
    }
    GenerationResult result;
    result.promptTokens = 0;
    for (const auto& message : request.messages) {
        // Rounded down per message: two messages of 3 characters add 0, not 1.
        result.promptTokens += quarterLength(message.content);
    }
    // At least 1, even for an empty reply.
    result.completionTokens = std::max<std::int64_t>(quarterLength(reply), 1);
    result.promptSeconds = 0;
    // The configured delay, not a measurement; with no delay tokensPerSecond() gives 0.
    result.generationSeconds = delay_;
    result.stopReason = GenerationResult::StopReason::endOfText;
    // Moved last, since the callback and the token count still read the reply.
    result.text = std::move(reply);
    return result;
}

} // namespace orvane
