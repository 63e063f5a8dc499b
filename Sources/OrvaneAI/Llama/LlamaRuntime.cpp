/*
 * Loads a model file into a ready context, reports on it, and frees it again, with a retry on the
 * CPU when the GPU attempt fails. Public calls hand their work to the serial queue, where
 * `loadSync` and `unloadSync` are the ones that replace `loaded_`. An unload first cancels the
 * flags of generations in flight, so the queue reaches it soon. `loaded_` is filled as the last
 * step of a load, so a load that throws leaves no model behind.
 */
#include "OrvaneAI/Llama/LlamaRuntime.hpp"

#include "OrvaneAI/Llama/Internal/LlamaLoaded.hpp"
#include "OrvaneAI/Runtime/LLMError.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace orvane {

namespace {

constexpr const char* noGPUReason = "This llama.cpp build reports no GPU offload support";
constexpr const char* gpuLoadFailedReason = "Loading on the GPU failed; fell back to the CPU";
constexpr const char* gpuContextFailedReason =
    "Creating a GPU context failed; fell back to the CPU";
// Used for both the batch and the micro-batch, so a full slice of 512 tokens is computed in one
// pass instead of being split.
constexpr std::uint32_t batchSize = 512;
constexpr std::int64_t smallestContext = 512;

// A steady clock does not jump when the system time is changed, so deadlines and measured
// durations stay valid.
double steadyUptime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

// There is no way back: a cancelled flag stays cancelled, which works because `generate` makes a
// new one for each call.
void LlamaRuntime::AbortFlag::cancel() {
    std::lock_guard guard(lock_);
    cancelled_ = true;
}

bool LlamaRuntime::AbortFlag::isCancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}

// Until this is called the deadline is infinite, so time spent waiting in the queue cannot expire
// a generation.
void LlamaRuntime::AbortFlag::setDeadline(double uptime) {
    std::lock_guard guard(lock_);
    deadline_ = uptime;
}

double LlamaRuntime::AbortFlag::deadline() const {
    std::lock_guard guard(lock_);
    return deadline_;
}

bool LlamaRuntime::AbortFlag::shouldAbort(double now) const {
    std::lock_guard guard(lock_);
    // Both fields are read under one lock. The comparison is strict: at exactly the deadline work
    // continues.
    return cancelled_ || now > deadline_;
}

LlamaRuntime::LlamaRuntime()
    : LlamaRuntime(LlamaAPI::library(), steadyUptime, platform::processorCores()) {}

LlamaRuntime::LlamaRuntime(LlamaAPI api, Uptime uptime, platform::ProcessorCores cores)
    : api_(std::move(api)), uptime_(std::move(uptime)), cores_(cores), queue_("orvane.llama") {}

// Unloading here, while all members still exist, also cancels generations that would otherwise run
// to their end before the queue drains.
LlamaRuntime::~LlamaRuntime() {
    unload();
}

// Worked example: 8 performance cores, 6 allowed processors and a load of 2.5 give 8, then 6, then
// floor(6 - 2.5) = 3 threads. With just 8 active processors known, the result is 4.
std::int64_t LlamaRuntime::defaultThreads(const platform::ProcessorCores& cores) {
    int threads = std::max(1, cores.activeProcessors / 2);
    if (cores.performanceCores && *cores.performanceCores > 0) {
        threads = *cores.performanceCores;
    } else if (cores.physicalCores && *cores.physicalCores > 0) {
        threads = *cores.physicalCores;
    }
    // The inference threads wait for each other by spinning, so more of them than the
    // processors this process may use makes every token many times slower.
    const int processors = cores.allowedProcessors && *cores.allowedProcessors > 0
                               ? *cores.allowedProcessors
                               : cores.activeProcessors;
    threads = std::min(threads, processors);
    // For the same reason only the processors the other work leaves idle are worth taking:
    // on a busy machine one thread answers many times faster than one per core.
    if (cores.loadAverage && *cores.loadAverage >= 0) {
        // Rounded down, so a partly busy processor counts as taken. With a load above the
        // processor count the difference is negative and the floor of 1 applies.
        const double idle = std::floor(static_cast<double>(processors) - *cores.loadAverage);
        threads = std::min(threads, static_cast<int>(std::max(1.0, idle)));
    }
    return std::max(1, threads);
}

// Examples: trained on 4096, a request for 100000 gives 4096 and a request for 100 gives 512. A
// trained length of 0 or below also gives 512.
std::int64_t LlamaRuntime::contextLength(std::int32_t trainedLength, std::int64_t requested) {
    if (trainedLength < smallestContext) {
        return smallestContext;
    }
    return std::max(smallestContext, std::min<std::int64_t>(requested, trainedLength));
}

RuntimeInfo LlamaRuntime::load(const std::filesystem::path& modelFile,
                               const RuntimeLoadOptions& options) {
    return queue_.sync([&] { return loadSync(modelFile, options); });
}

void LlamaRuntime::unload() noexcept {
    std::vector<std::shared_ptr<AbortFlag>> flags;
    {
        std::lock_guard guard(currentLock_);
        // The copied pointers keep the flags alive even if their generations end and deregister
        // before the loop below reaches them.
        flags = inFlight_;
    }
    for (const auto& flag : flags) {
        flag->cancel();
    }
    try {
        if (queue_.isCurrent()) {
            // Called from a token callback: the generation still holds the model, so the
            // unload runs after it instead of pulling the model from under it.
            queue_.async([this] { unloadSync(); });
            return;
        }
        queue_.sync([this] { unloadSync(); });
    } catch (...) {
        // Only the queue's own hand-over can throw here; the model is then freed when the
        // runtime goes, which is all an unload can still promise.
    }
}

std::optional<RuntimeInfo> LlamaRuntime::info() const {
    // Runs on the queue, so the answer waits for the work submitted earlier.
    return queue_.sync([this]() -> std::optional<RuntimeInfo> {
        if (!loaded_) {
            return std::nullopt;
        }
        return loaded_->info;
    });
}

void LlamaRuntime::unloadSync() noexcept {
    loaded_.reset();
}

RuntimeInfo LlamaRuntime::loadSync(const std::filesystem::path& modelFile,
                                   const RuntimeLoadOptions& options) {
    api_.initializeBackend();
    // The old model goes before the file is checked and the new one is read, so two models are not
    // held in memory together and a bad path still leaves nothing loaded.
    unloadSync();

    // A regular file only: the library's plain open would wait for ever on a FIFO.
    struct stat status {};
    // `stat` follows symbolic links, so a link to a regular file is accepted.
    if (::stat(modelFile.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
        ::access(modelFile.c_str(), R_OK) != 0) {
        throw LLMError::modelLoadFailed("Model file is missing or unreadable");
    }
    // Taken before the loop, so `loadSeconds` includes a failed GPU attempt.
    const double start = uptime_();

    bool onGPU = false;
    std::optional<std::string> fallbackReason;
    if (options.preferGPU) {
        if (api_.supportsGPUOffload()) {
            onGPU = true;
        } else {
            fallbackReason = noGPUReason;
        }
    }

    const std::int64_t requestedThreads =
        options.threads >= 1 ? options.threads : defaultThreads(cores_);
    // Clamped in 64 bits first, because a larger request would not survive the cast to 32 bits.
    const auto threads = static_cast<std::int32_t>(
        std::min<std::int64_t>(requestedThreads, std::numeric_limits<std::int32_t>::max()));

    const std::string path = modelFile.string();
    // Runs at most twice: each `continue` clears `onGPU`, and a failure without it throws.
    for (;;) {
        LlamaModel* model = api_.loadModel(path, onGPU ? -1 : 0);
        if (model == nullptr) {
            if (onGPU) {
                fallbackReason = gpuLoadFailedReason;
                onGPU = false;
                continue;
            }
            throw LLMError::modelLoadFailed("llama.cpp could not read this GGUF file");
        }
        // From here the model is owned, so that every exit frees it.
        auto loaded = std::make_unique<Loaded>(api_, model);

        const std::int64_t length =
            contextLength(api_.trainedContextLength(model), options.contextSize);
        LlamaContextSettings settings;
        settings.contextLength = static_cast<std::uint32_t>(length);
        settings.batchSize = batchSize;
        settings.microBatchSize = batchSize;
        settings.sequences = 1;
        settings.threads = threads;
        settings.offload = onGPU;
        loaded->context = api_.createContext(model, settings);
        if (loaded->context == nullptr) {
            // Frees the GPU model before the CPU attempt reads the file again.
            loaded.reset();
            if (onGPU) {
                fallbackReason = gpuContextFailedReason;
                onGPU = false;
                continue;
            }
            throw LLMError::modelLoadFailed("llama.cpp could not create an inference context");
        }

        const std::uint64_t modelSize = api_.modelSize(model);
        // At least 1, so that a zero or negative answer cannot zero the estimate or wrap to a huge
        // unsigned number.
        const auto layers = static_cast<std::uint64_t>(std::max(1, api_.layerCount(model)));
        const auto width = static_cast<std::uint64_t>(std::max(1, api_.embeddingWidth(model)));

        RuntimeInfo info;
        info.backend = onGPU ? LLMBackend::metal : LLMBackend::cpu;
        info.modelDescription = api_.modelDescription(model);
        info.contextSize = api_.contextLength(loaded->context);
        info.modelSizeBytes = modelSize;
        // Computed in 64 bits: a length of 4096 with 32 layers and a width of 4096 gives
        // 2147483648 bytes on top of the model, already one more than a signed 32-bit integer
        // holds.
        info.estimatedMemoryBytes =
            modelSize + static_cast<std::uint64_t>(length) * layers * width * 4;
        info.loadSeconds = uptime_() - start;
        info.threads = threads;
        info.fallbackReason = fallbackReason;

        loaded->info = info;
        loaded->vocabulary = api_.vocabulary(model);
        loaded->controlTokens = api_.controlTokenTexts(loaded->vocabulary);
        loaded_ = std::move(loaded);
        return info;
    }
}

} // namespace orvane
