/*
 * Loads a model when a generation first needs it and releases it after a spell without use. Each
 * generation makes sure the located file is loaded, counts itself in, runs, counts itself out and
 * schedules a delayed unload. That unload acts only if no generation has begun since and none is
 * running. The lock guards the path and the two counters, and is released before the runtime is
 * called.
 */
#include "OrvaneAI/Session/LocalModelSession.hpp"

#include "OrvaneAI/Llama/LocalRuntimeFactory.hpp"
#include "OrvaneAI/Models/ModelManager.hpp"
#include "OrvaneAI/Runtime/LLMError.hpp"
#include "OrvaneAI/Session/ThreadTaskTimer.hpp"

#include <cmath>
#include <limits>
#include <utility>

namespace orvane {
namespace {

// Negative delays count as none; the rest is truncated to whole nanoseconds. Delays beyond
// what 64 bits of nanoseconds hold are not a use of the session; they are clamped rather
// than left to an undefined conversion.
std::chrono::nanoseconds idleDelay(double seconds) {
    // Written as a negation so that NaN also counts as no delay.
    if (!(seconds > 0)) {
        return {};
    }
    const double nanoseconds = std::trunc(seconds * 1e9);
    constexpr auto longest = std::numeric_limits<std::chrono::nanoseconds::rep>::max();
    // The largest 64-bit value rounds up to 2^63 as a double, so the comparison must include
    // equality to keep that value out of the cast below.
    if (nanoseconds >= static_cast<double>(longest)) {
        return std::chrono::nanoseconds(longest);
    }
    return std::chrono::nanoseconds(static_cast<std::chrono::nanoseconds::rep>(nanoseconds));
}

} // namespace

LocalModelSession::LocalModelSession(Creation, std::unique_ptr<LLMRuntime> runtime,
                                     RuntimeLoadOptions options, double idleUnloadSeconds,
                                     LocateModel locateModel, std::shared_ptr<TaskTimer> timer)
    : runtime_(std::move(runtime)), options_(options), idleUnloadSeconds_(idleUnloadSeconds),
      locateModel_(std::move(locateModel)), timer_(std::move(timer)) {}

LocalModelSession::~LocalModelSession() = default;

std::shared_ptr<LocalModelSession> LocalModelSession::create(std::unique_ptr<LLMRuntime> runtime,
                                                             RuntimeLoadOptions options,
                                                             double idleUnloadSeconds,
                                                             LocateModel locateModel,
                                                             std::shared_ptr<TaskTimer> timer) {
    // scheduleIdleUnload uses the timer without a null check.
    if (!timer) {
        timer = std::make_shared<ThreadTaskTimer>("orvane.idle");
    }
    // Shared ownership is required, as scheduleIdleUnload relies on weak_from_this().
    return std::make_shared<LocalModelSession>(Creation(), std::move(runtime), options,
                                               idleUnloadSeconds, std::move(locateModel),
                                               std::move(timer));
}

std::shared_ptr<LocalModelSession>
LocalModelSession::pinned(std::shared_ptr<const ModelManager> manager, RuntimeLoadOptions options,
                          double idleUnloadSeconds) {
    auto runtime = LocalRuntimeFactory::make();
    // Callers must expect null when no local runtime can be made.
    if (!runtime) {
        return nullptr;
    }
    // Asks the manager anew at each call, so a model installed later is found by the same session.
    LocateModel locate = [manager = std::move(manager)]() -> std::optional<std::filesystem::path> {
        if (auto installed = manager->installedModel()) {
            return installed->fileURL;
        }
        return std::nullopt;
    };
    return create(std::move(runtime), options, idleUnloadSeconds, std::move(locate));
}

bool LocalModelSession::isModelAvailable() const {
    return locateModel_().has_value();
}

std::optional<RuntimeInfo> LocalModelSession::info() const {
    return runtime_->info();
}

RuntimeInfo LocalModelSession::ensureLoaded() {
    const auto located = locateModel_();
    if (!located) {
        throw LLMError::runtimeUnavailable("No model is installed");
    }
    bool sameFile = false;
    {
        const std::lock_guard guard(lock_);
        sameFile = loadedURL_ == located;
    }
    if (sameFile) {
        // The path alone is not proof: a load that throws leaves loadedURL_ unchanged although the
        // runtime is then empty.
        if (auto current = runtime_->info()) {
            return *current;
        }
    }
    // The runtime releases whatever it held before loading, so the session never unloads
    // first.
    RuntimeInfo loaded = runtime_->load(*located, options_);
    // Recorded only once the load has succeeded.
    const std::lock_guard guard(lock_);
    loadedURL_ = *located;
    return loaded;
}

GenerationResult LocalModelSession::generate(const GenerationRequest& request, std::stop_token stop,
                                             const LLMRuntime::TokenCallback& onToken) {
    // Runs before the counters change, so a failed load neither counts as a generation nor
    // schedules an unload.
    ensureLoaded();
    {
        // Raised only now, so a generation still loading does not hold off an idle unload.
        const std::lock_guard guard(lock_);
        ++generation_;
        ++inFlight_;
    }
    // Restores the count and schedules the unload on every way out of the runtime.
    struct Finish {
        LocalModelSession& session;
        ~Finish() {
            {
                // Scoped because scheduleIdleUnload takes the lock itself.
                const std::lock_guard guard(session.lock_);
                --session.inFlight_;
            }
            session.scheduleIdleUnload();
        }
    } finish{*this};
    return runtime_->generate(request, std::move(stop), onToken);
}

void LocalModelSession::unload() {
    {
        const std::lock_guard guard(lock_);
        // With the path cleared, an idle unload still pending finds nothing to do.
        loadedURL_.reset();
    }
    runtime_->unload();
}

void LocalModelSession::scheduleIdleUnload() {
    std::int64_t since = 0;
    {
        const std::lock_guard guard(lock_);
        // Remembers which generation was the latest, so that the callback can tell whether another
        // has begun.
        since = generation_;
    }
    // Only a weak reference: a pending unload must not keep the session alive.
    timer_->schedule(idleDelay(idleUnloadSeconds_), [weakSession = weak_from_this(), since] {
        // Does nothing if the session is gone; otherwise the strong reference keeps it alive
        // during the unload.
        if (auto session = weakSession.lock()) {
            session->unloadIfIdle(since);
        }
    });
}

void LocalModelSession::unloadIfIdle(std::int64_t since) {
    {
        const std::lock_guard guard(lock_);
        // If generation 1 schedules an unload and generation 2 starts before it fires, 1 differs
        // from 2 and the model stays. If both overlap and the first to finish schedules with 2,
        // the in-flight count protects the other, which schedules its own unload on finishing.
        if (since != generation_ || inFlight_ != 0 || !loadedURL_) {
            return;
        }
        loadedURL_.reset();
    }
    runtime_->unload();
}

// Rises with each generation that got past loading and is not lowered when one ends, unlike
// inFlight().
std::int64_t LocalModelSession::generation() const {
    const std::lock_guard guard(lock_);
    return generation_;
}

std::int64_t LocalModelSession::inFlight() const {
    const std::lock_guard guard(lock_);
    return inFlight_;
}

std::optional<std::filesystem::path> LocalModelSession::loadedURL() const {
    const std::lock_guard guard(lock_);
    return loadedURL_;
}

} // namespace orvane
