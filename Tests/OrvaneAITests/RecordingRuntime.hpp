#pragma once

#include "OrvaneAI/Runtime/LLMError.hpp"
#include "OrvaneAI/Runtime/MockRuntime.hpp"

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvane::testing {

// What a runtime was asked, in order; outlives the runtime, which its session owns.
class CallLog {
public:
    void add(std::string call) {
        {
            const std::lock_guard guard(lock_);
            calls_.push_back(std::move(call));
        }
        changed_.notify_all();
    }

    std::vector<std::string> calls() const {
        const std::lock_guard guard(lock_);
        return calls_;
    }

    std::size_t count(const std::string& call) const {
        const std::lock_guard guard(lock_);
        return static_cast<std::size_t>(std::count(calls_.begin(), calls_.end(), call));
    }

    // Blocks until `call` has been logged `times` times.
    void waitFor(const std::string& call, std::size_t times = 1) const {
        std::unique_lock lock(lock_);
        changed_.wait(lock, [&] {
            return static_cast<std::size_t>(std::count(calls_.begin(), calls_.end(), call)) >=
                   times;
        });
    }

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<std::string> calls_;
};

// The mock runtime with every call logged ("load <file>", "info", "unload", "generate",
// and "load requested" before a load waits its turn), hooks that run inside a generation or
// an unload, and loads and unloads one after another, as the llama runtime's queue runs them.
class RecordingRuntime final : public LLMRuntime {
public:
    RecordingRuntime(std::shared_ptr<CallLog> log, MockRuntime::Responder responder)
        : log_(std::move(log)), inner_(0, std::move(responder)) {}

    // Runs inside the next generations, one hook each, in call order.
    void addGenerationHook(std::function<void()> hook) {
        const std::lock_guard guard(hookLock_);
        generationHooks_.push_back(std::move(hook));
    }
    // Runs inside every unload, in its turn.
    void setUnloadHook(std::function<void()> hook) {
        const std::lock_guard guard(hookLock_);
        unloadHook_ = std::move(hook);
    }
    // Loads of this file fail.
    void failLoadsOf(std::filesystem::path file) {
        const std::lock_guard guard(hookLock_);
        failingFile_ = std::move(file);
    }
    // Drops the model behind the session's back.
    void forget() { inner_.unload(); }

    const std::vector<GenerationRequest> requests() const { return inner_.requests(); }

    RuntimeInfo load(const std::filesystem::path& modelFile,
                     const RuntimeLoadOptions& options) override {
        log_->add("load requested");
        const std::lock_guard turn(turn_);
        log_->add("load " + modelFile.filename().string());
        {
            const std::lock_guard guard(hookLock_);
            if (failingFile_ == modelFile) {
                inner_.unload();
                throw LLMError::modelLoadFailed("broken file");
            }
        }
        return inner_.load(modelFile, options);
    }

    void unload() noexcept override {
        const std::lock_guard turn(turn_);
        std::function<void()> hook;
        {
            const std::lock_guard guard(hookLock_);
            hook = unloadHook_;
        }
        log_->add("unload");
        if (hook) {
            hook();
        }
        inner_.unload();
    }

    std::optional<RuntimeInfo> info() const override {
        log_->add("info");
        return inner_.info();
    }

    GenerationResult generate(const GenerationRequest& request, std::stop_token stop,
                              const TokenCallback& onToken) override {
        log_->add("generate");
        std::function<void()> hook;
        {
            const std::lock_guard guard(hookLock_);
            if (!generationHooks_.empty()) {
                hook = std::move(generationHooks_.front());
                generationHooks_.pop_front();
            }
        }
        if (hook) {
            hook();
        }
        return inner_.generate(request, std::move(stop), onToken);
    }
    using LLMRuntime::generate;

private:
    std::shared_ptr<CallLog> log_;
    MockRuntime inner_;
    std::mutex turn_;
    std::mutex hookLock_;
    std::deque<std::function<void()>> generationHooks_;
    std::function<void()> unloadHook_;
    std::optional<std::filesystem::path> failingFile_;
};

} // namespace orvane::testing
