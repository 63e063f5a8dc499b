#pragma once

#include "OrvaneAI/Runtime/LLMRuntime.hpp"
#include "OrvaneAI/Session/TaskTimer.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>

namespace orvane {

class ModelManager;

// A local model behind an on-demand session: the model file is located and loaded when a
// request needs it, stays loaded while requests keep coming, and is unloaded after a quiet
// period by a timer task that holds the session only weakly.
//
// The session's operations run one at a time, but its lock is released around every wait
// (locating the model, each runtime call), so several generations may be in the runtime at
// once; the runtime runs them one after another.
//
// Invariants: `inFlight` is never negative; `generation` only grows; `loadedURL` is set only
// after a successful load and cleared before every unload the session issues.
class LocalModelSession : public std::enable_shared_from_this<LocalModelSession> {
public:
    // The model file to use now, or none; asked again before every load decision.
    using LocateModel = std::function<std::optional<std::filesystem::path>()>;

    // A session owns its runtime; `timer` runs the idle unloads (by default a timer thread
    // of the session's own).
    static std::shared_ptr<LocalModelSession> create(std::unique_ptr<LLMRuntime> runtime,
                                                     RuntimeLoadOptions options,
                                                     double idleUnloadSeconds,
                                                     LocateModel locateModel,
                                                     std::shared_ptr<TaskTimer> timer = nullptr);

    // A session over this build's local runtime that uses the manager's installed pinned
    // model and holds the manager for its whole life; null in a build without a local runtime.
    static std::shared_ptr<LocalModelSession> pinned(std::shared_ptr<const ModelManager> manager,
                                                     RuntimeLoadOptions options,
                                                     double idleUnloadSeconds);

    ~LocalModelSession();
    LocalModelSession(const LocalModelSession&) = delete;
    LocalModelSession& operator=(const LocalModelSession&) = delete;

    // Whether a model file is located now; loads nothing and does not look at the file.
    bool isModelAvailable() const;
    // What the runtime reports about the model it holds; none when it holds none.
    std::optional<RuntimeInfo> info() const;

    // Contract: on return the located model is loaded. Throws LLMError runtimeUnavailable
    // ("No model is installed") when none is located, or the runtime's load error unchanged;
    // either way the recorded file is left as it was.
    RuntimeInfo ensureLoaded();

    // Contract: loads on demand, then runs one generation in the runtime and schedules the
    // idle unload, also when the generation throws. Errors of the load or the runtime pass
    // unchanged; a failed load changes no counter and schedules nothing.
    GenerationResult generate(const GenerationRequest& request, std::stop_token stop,
                              const LLMRuntime::TokenCallback& onToken);
    GenerationResult generate(const GenerationRequest& request, std::stop_token stop = {}) {
        return generate(request, std::move(stop), LLMRuntime::TokenCallback());
    }

    // Clears the recorded file, then unloads the runtime; the counters stay as they are.
    void unload();

    // For inspection.
    std::int64_t generation() const;
    std::int64_t inFlight() const;
    std::optional<std::filesystem::path> loadedURL() const;

private:
    // Sessions are made through `create` only, so that the idle task can hold a weak one.
    struct Creation {
        explicit Creation() = default;
    };

public:
    LocalModelSession(Creation, std::unique_ptr<LLMRuntime> runtime, RuntimeLoadOptions options,
                      double idleUnloadSeconds, LocateModel locateModel,
                      std::shared_ptr<TaskTimer> timer);

private:
    // Starts the idle-unload task for the generation number current now.
    void scheduleIdleUnload();
    // Unloads only when no generation started since `since`, none runs and a file is loaded.
    void unloadIfIdle(std::int64_t since);

    const std::unique_ptr<LLMRuntime> runtime_;
    const RuntimeLoadOptions options_;
    const double idleUnloadSeconds_;
    const LocateModel locateModel_;
    const std::shared_ptr<TaskTimer> timer_;

    mutable std::mutex lock_;
    std::optional<std::filesystem::path> loadedURL_;
    std::int64_t generation_ = 0;
    std::int64_t inFlight_ = 0;
};

} // namespace orvane
