#pragma once

#include "OrvaneAI/Llama/LlamaAPI.hpp"
#include "OrvaneAI/Runtime/LLMRuntime.hpp"
#include "OrvaneCore/Concurrency/SerialQueue.hpp"
#include "Platform/ProcessorCores.hpp"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvane {

// The local runtime: a GGUF model file run through llama.cpp on the processor (this build
// has no GPU offload, so a GPU preference falls back at once and says why).
//
// Invariants: every load, unload, info read and generation runs on `queue_`, one at a time,
// in submission order; the model, its context and `loadedInfo_` are all present or all
// absent and are touched only there. Only the abort flags cross threads, each under its lock.
class LlamaRuntime final : public LLMRuntime {
public:
    // Seconds of system uptime (a monotonic clock).
    using Uptime = std::function<double()>;

    // Why one generation should stop: a cancellation (the caller's, or an unload) or its
    // deadline. Read by the library's worker threads and the token loop, written by
    // cancellation handlers and `unload`, always under its own lock.
    class AbortFlag {
    public:
        void cancel();
        bool isCancelled() const;
        void setDeadline(double uptime);
        double deadline() const;
        // Cancelled, or `now` is past the deadline.
        bool shouldAbort(double now) const;

    private:
        mutable std::mutex lock_;
        bool cancelled_ = false;
        double deadline_ = std::numeric_limits<double>::infinity();
    };

    // llama.cpp itself, the steady clock and this machine's cores.
    LlamaRuntime();
    // Tests pass a fake table, a clock they drive and a core count of their choosing.
    LlamaRuntime(LlamaAPI api, Uptime uptime, platform::ProcessorCores cores);
    // Cancels what runs, then frees the context and the model.
    ~LlamaRuntime() override;

    LlamaRuntime(const LlamaRuntime&) = delete;
    LlamaRuntime& operator=(const LlamaRuntime&) = delete;

    // Contract: waits for the queue, even when the caller is cancelled. On return the new
    // model is loaded; on LLMError modelLoadFailed nothing is loaded, not even the model
    // loaded before.
    RuntimeInfo load(const std::filesystem::path& modelFile,
                     const RuntimeLoadOptions& options) override;
    // Cancels every generation in flight or waiting, then frees the model on the queue.
    void unload() noexcept override;
    std::optional<RuntimeInfo> info() const override;
    // Contract: the model stays loaded whatever happens; a stop request ends the generation
    // at its next check with LLMError cancelled. The time limit counts from the moment the
    // generation starts running on the queue.
    GenerationResult generate(const GenerationRequest& request, std::stop_token stop,
                              const TokenCallback& onToken) override;
    using LLMRuntime::generate;

    // Threads when the caller leaves the choice: the performance cores, else the physical
    // cores, else half the active processors; never more than the processors the process
    // may run on, nor than those of them the load leaves idle; at least 1.
    static std::int64_t defaultThreads(const platform::ProcessorCores& cores);
    // The context a load creates: the request bounded by 512 and the trained length, and
    // 512 for a model trained on fewer positions.
    static std::int64_t contextLength(std::int32_t trainedLength, std::int64_t requested);

private:
    struct Loaded;

    RuntimeInfo loadSync(const std::filesystem::path& modelFile, const RuntimeLoadOptions& options);
    void unloadSync() noexcept;
    GenerationResult generateSync(const GenerationRequest& request, AbortFlag& flag,
                                  const TokenCallback& onToken);

    LlamaAPI api_;
    Uptime uptime_;
    platform::ProcessorCores cores_;

    // Queue state.
    std::unique_ptr<Loaded> loaded_;

    // Guards `inFlight_`; released before any flag's lock is taken.
    std::mutex currentLock_;
    // The flags of the generations requested and not yet ended.
    std::vector<std::shared_ptr<AbortFlag>> inFlight_;

    mutable SerialQueue queue_; // last: its tasks use everything above, and it drains first
};

} // namespace orvane
