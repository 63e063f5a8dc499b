#pragma once

#include "OrvaneAI/Runtime/LLMRuntime.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace orvane {

// A scripted runtime: every generation is answered by a responder (or a fixed list of
// replies), every request is recorded, loads and unloads are counted, and a fixed delay
// imitates a slow model. Lets the assistant's logic run without a model file.
//
// Invariant: the lock guards `loaded_`, the recorded requests and both counters only; it is
// never held across the delay, the responder or the token callback.
class MockRuntime final : public LLMRuntime {
public:
    // Produces the reply text; may throw (the error is passed on unchanged); must be safe to
    // call from any thread.
    using Responder = std::function<std::string(const GenerationRequest&)>;
    // Waits `seconds` unless `stop` is triggered first; returns false when it was.
    using Waiter = std::function<bool(double seconds, std::stop_token stop)>;

    MockRuntime(double delay, Responder responder, Waiter waiter = realTimeWaiter());
    // Replies in order; the last one repeats; none gives the empty text. No delay.
    explicit MockRuntime(std::vector<std::string> responses);

    // Every request received, in order, failed ones included.
    std::vector<GenerationRequest> requests() const;
    std::int64_t loadCount() const;
    std::int64_t unloadCount() const;
    double delay() const { return delay_; }

    // Never fails; the file need not exist.
    RuntimeInfo load(const std::filesystem::path& modelFile,
                     const RuntimeLoadOptions& options) override;
    void unload() noexcept override;
    std::optional<RuntimeInfo> info() const override;
    // Contract: records the request first; then notLoaded, then the delay (timeout when the
    // delay exceeds the request's timeout; CancellationError when stopped while waiting), then
    // LLMError cancelled when stopped, then the responder's reply, given to `onToken` whole.
    GenerationResult generate(const GenerationRequest& request, std::stop_token stop,
                              const TokenCallback& onToken) override;
    using LLMRuntime::generate;

    // Sleeps on a condition variable that the stop token wakes.
    static Waiter realTimeWaiter();

private:
    mutable std::mutex lock_;
    Responder responder_;
    Waiter waiter_;
    std::optional<RuntimeInfo> loaded_;
    std::vector<GenerationRequest> requests_;
    std::int64_t loadCount_ = 0;
    std::int64_t unloadCount_ = 0;
    double delay_;
};

} // namespace orvane
