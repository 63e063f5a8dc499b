/*
 * Checks how LlamaRuntime loads, reloads and unloads a model, and how it chooses context length
 * and thread count, with LlamaFake in place of the library. The fake numbers the models and logs
 * each load, creation and free as an event, so the tests can compare whole sequences and not just
 * the final state. Most expectations come down to one rule: a runtime holds at most one model, and
 * a load that fails leaves it empty. The last tables call the static helpers directly and need no
 * model.
 */
#include "OrvaneAI/Llama/LlamaRuntime.hpp"
#include "OrvaneAI/Runtime/LLMError.hpp"
#include "OrvaneAITests/LlamaFake.hpp"
#include "Support/TemporaryFolder.hpp"

#include <atomic>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace orvane {
namespace {

using ::testing::ElementsAre;
using testing::LlamaFake;

class LlamaRuntimeLoadTest : public ::testing::Test {
protected:
    LlamaRuntimeLoadTest() { folder.writeFile("model.gguf", 16); }

    // Creates the runtime without loading, so that tests can look at the empty state and set up
    // the fake first.
    LlamaRuntime& runtime() {
        if (!runtime_) {
            runtime_ = std::make_unique<LlamaRuntime>(
                fake.api(), [this] { return clock.load(); }, cores);
        }
        return *runtime_;
    }

    RuntimeInfo load(RuntimeLoadOptions options = {}) {
        return runtime().load(folder.path() / "model.gguf", options);
    }

    // Returns the message of a failed load. A load that succeeds gives "no error", which makes the
    // caller's comparison fail.
    std::string loadError(RuntimeLoadOptions options = {}) {
        try {
            load(options);
        } catch (const LLMError& error) {
            EXPECT_EQ(error.errorCase(), LLMError::Case::modelLoadFailed);
            return error.what();
        }
        return "no error";
    }

    testing::TemporaryFolder folder;
    LlamaFake fake;
    std::atomic<double> clock{100.0};
    platform::ProcessorCores cores{std::nullopt, 4, 8, std::nullopt, std::nullopt};
    // Last member, hence destroyed first, while the fake it frees its model through is still
    // alive.
    std::unique_ptr<LlamaRuntime> runtime_;
};

TEST_F(LlamaRuntimeLoadTest, ReportsTheFiguresOfTheLoadedModel) {
    fake.weights = 5'000'000;
    fake.layers = 2;
    fake.width = 64;
    const RuntimeInfo info = load({4096, false, 3});

    EXPECT_EQ(info.backend, LLMBackend::cpu);
    EXPECT_EQ(info.modelDescription, "fake 1B F16");
    EXPECT_EQ(info.contextSize, 4096);
    EXPECT_EQ(info.modelSizeBytes, 5'000'000u);
    // The weights plus 4 bytes for each context position, layer and unit of width: 4096 * 2 * 64 *
    // 4 = 2,097,152, so 7,097,152 in total.
    EXPECT_EQ(info.estimatedMemoryBytes, 5'000'000u + 4096u * 2 * 64 * 4);
    EXPECT_EQ(info.threads, 3);
    EXPECT_EQ(info.fallbackReason, std::nullopt);
    EXPECT_EQ(runtime().info(), info);

    const LlamaContextSettings& settings = fake.contextSettings.back();
    EXPECT_EQ(settings.batchSize, 512u);
    EXPECT_EQ(settings.microBatchSize, 512u);
    EXPECT_EQ(settings.sequences, 1u);
    EXPECT_EQ(settings.threads, 3);
    EXPECT_FALSE(settings.offload);
    EXPECT_THAT(fake.loadedGPULayers, ElementsAre(0));
}

TEST_F(LlamaRuntimeLoadTest, EstimateCountsAtLeastOneLayerAndWidth) {
    fake.weights = 10;
    fake.layers = 0;
    fake.width = -1;
    // A layer count of 0 and a width of -1 both count as 1, which leaves 10 + 1024 * 4 = 4106
    // bytes. Multiplying by the raw values would give zero or a negative amount.
    EXPECT_EQ(load({1024, false, 1}).estimatedMemoryBytes, 10u + 1024u * 4);
}

TEST_F(LlamaRuntimeLoadTest, GPUPreferenceFallsBackToTheProcessorWithItsReason) {
    struct Case {
        bool gpuSupported;
        bool gpuModelLoads;
        bool gpuContextCreates;
        std::vector<std::int32_t> attempts;
        const char* reason;
    };
    // In the attempts, -1 is a load for the GPU and 0 one for the processor. Without GPU support
    // the GPU is not tried at all. In the other two cases it is tried once, and the reason names
    // the step that failed.
    const Case cases[] = {
        {false, true, true, {0}, "This llama.cpp build reports no GPU offload support"},
        {true, false, true, {-1, 0}, "Loading on the GPU failed; fell back to the CPU"},
        {true, true, false, {-1, 0}, "Creating a GPU context failed; fell back to the CPU"},
    };
    for (const auto& each : cases) {
        LlamaFake local;
        local.gpuSupported = each.gpuSupported;
        local.modelLoads = [&](std::int32_t layers) { return layers == 0 || each.gpuModelLoads; };
        local.contextCreates = [&](const LlamaContextSettings& settings) {
            return !settings.offload || each.gpuContextCreates;
        };
        LlamaRuntime runtime(
            local.api(), [] { return 0.0; }, cores);
        const RuntimeInfo info = runtime.load(folder.path() / "model.gguf", {});
        EXPECT_EQ(info.backend, LLMBackend::cpu) << each.reason;
        EXPECT_EQ(info.fallbackReason, std::optional<std::string>(each.reason));
        EXPECT_EQ(local.loadedGPULayers, each.attempts) << each.reason;
    }
}

TEST_F(LlamaRuntimeLoadTest, AFailedGPUContextFreesItsModelBeforeTheRetry) {
    fake.gpuSupported = true;
    // Only the context fails, when model 1 is already in memory. It has to be freed before model 2
    // is loaded, or both would take up memory at once.
    fake.contextCreates = [](const LlamaContextSettings& settings) { return !settings.offload; };
    load();
    EXPECT_THAT(fake.events, ElementsAre("load model 1", "context failed", "free model 1",
                                         "load model 2", "create context"));
    EXPECT_TRUE(fake.contextSettings.front().offload);
}

TEST_F(LlamaRuntimeLoadTest, AWorkingGPUIsUsed) {
    fake.gpuSupported = true;
    const RuntimeInfo info = load();
    EXPECT_EQ(info.backend, LLMBackend::metal);
    EXPECT_EQ(info.fallbackReason, std::nullopt);
    EXPECT_THAT(fake.loadedGPULayers, ElementsAre(-1));
}

TEST_F(LlamaRuntimeLoadTest, ProcessorFailuresAreLoadErrorsAndLeaveNothingLoaded) {
    // Starts from a loaded model, so the empty info() below shows that the failing load also
    // dropped the earlier one.
    load();
    fake.modelLoads = [](std::int32_t) { return false; };
    EXPECT_EQ(loadError(), "Model failed to load: llama.cpp could not read this GGUF file");
    EXPECT_EQ(runtime().info(), std::nullopt);

    fake.modelLoads = [](std::int32_t) { return true; };
    fake.contextCreates = [](const LlamaContextSettings&) { return false; };
    fake.events.clear();
    EXPECT_EQ(loadError(), "Model failed to load: llama.cpp could not create an inference context");
    // The number is 2 because the load that failed above produced no model and so used up no
    // number.
    EXPECT_THAT(fake.events, ElementsAre("load model 2", "context failed", "free model 2"));
    EXPECT_EQ(runtime().info(), std::nullopt);
}

TEST_F(LlamaRuntimeLoadTest, AMissingFileUnloadsWhatWasLoaded) {
    load();
    try {
        runtime().load(folder.path() / "absent.gguf", {});
        ADD_FAILURE() << "loaded a missing file";
    } catch (const LLMError& error) {
        EXPECT_STREQ(error.what(), "Model failed to load: Model file is missing or unreadable");
    }
    // The old model is freed although the new file can't be opened: a failed load does not keep
    // the previous model.
    EXPECT_THAT(fake.events,
                ElementsAre("load model 1", "create context", "free context", "free model 1"));
    EXPECT_EQ(runtime().info(), std::nullopt);
}

TEST_F(LlamaRuntimeLoadTest, LoadingAgainFreesTheFirstModelFirst) {
    load();
    load();
    EXPECT_THAT(fake.events, ElementsAre("load model 1", "create context", "free context",
                                         "free model 1", "load model 2", "create context"));
}

TEST_F(LlamaRuntimeLoadTest, UnloadFreesContextThenModelAndIsHarmlessWhenEmpty) {
    runtime().unload();
    EXPECT_EQ(runtime().info(), std::nullopt);
    load();
    runtime().unload();
    // The second unload finds nothing and adds no event. In the list the context goes before the
    // model it was created from.
    runtime().unload();
    EXPECT_THAT(fake.events,
                ElementsAre("load model 1", "create context", "free context", "free model 1"));
    EXPECT_EQ(runtime().info(), std::nullopt);
}

TEST_F(LlamaRuntimeLoadTest, DroppingTheRuntimeFreesWhatIsLoaded) {
    load();
    runtime_.reset();
    EXPECT_THAT(fake.events,
                ElementsAre("load model 1", "create context", "free context", "free model 1"));
}

TEST_F(LlamaRuntimeLoadTest, LoadSecondsComeFromTheUptimeClock) {
    // Moves the clock during the model load only, so the reported 0.25 seconds can come from
    // nowhere else.
    fake.modelLoads = [this](std::int32_t) {
        clock = clock.load() + 0.25;
        return true;
    };
    EXPECT_DOUBLE_EQ(load().loadSeconds, 0.25);
}

TEST(LlamaRuntimeContextLength, IsBoundedByTheTrainedLengthAnd512) {
    struct Case {
        std::int32_t trained;
        std::int64_t requested;
        std::int64_t expected;
    };
    // The request is first limited to the trained length and then raised to at least 512. The
    // lower bound wins: a model trained for 256 still gets 512.
    const Case cases[] = {
        {4096, 8192, 4096}, {4096, 100, 512}, {256, 4096, 512},
        {4096, 4096, 4096}, {512, 4096, 512}, {32768, 2048, 2048},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(LlamaRuntime::contextLength(each.trained, each.requested), each.expected)
            << each.trained << " " << each.requested;
    }
}

TEST(LlamaRuntimeDefaultThreads,
     PrefersPerformanceThenPhysicalCoresThenHalfTheProcessorsWithinTheIdleAllowedOnes) {
    struct Case {
        platform::ProcessorCores cores;
        std::int64_t expected;
    };
    const std::optional<double> unknown;
    // Missing or zero counts are passed over: performance cores 0 falls through to 4 physical
    // ones, and an allowed count of 0 sets no limit. Half of one processor rounds down to 0 and is
    // raised to 1. With a load of 5.2 on 8 allowed processors 2.8 are idle, rounded down to 2,
    // which is below the 4 physical cores and so decides. Without an allowed count the load is
    // taken from all processors: 16 - 12 = 4, less than 6 performance cores.
    const Case cases[] = {
        {{6, 10, 16, std::nullopt, unknown}, 6},
        {{std::nullopt, 4, 8, std::nullopt, unknown}, 4},
        {{0, 4, 8, std::nullopt, unknown}, 4},
        {{std::nullopt, std::nullopt, 8, std::nullopt, unknown}, 4},
        {{std::nullopt, 0, 1, std::nullopt, unknown}, 1},
        {{6, 10, 16, 2, unknown}, 2},
        {{std::nullopt, 4, 8, 1, unknown}, 1},
        {{std::nullopt, std::nullopt, 8, 3, unknown}, 3},
        {{std::nullopt, 4, 8, 8, unknown}, 4},
        {{std::nullopt, 4, 8, 0, unknown}, 4},
        // The load leaves the idle processors, at least one.
        {{std::nullopt, 4, 8, 8, 0.3}, 4},
        {{std::nullopt, 4, 8, 8, 5.2}, 2},
        {{std::nullopt, 4, 8, 8, 35.0}, 1},
        {{std::nullopt, 4, 8, 2, 1.5}, 1},
        {{6, 10, 16, std::nullopt, 12.0}, 4},
        {{std::nullopt, 4, 8, 8, 8.0}, 1},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(LlamaRuntime::defaultThreads(each.cores), each.expected)
            << each.cores.loadAverage.value_or(-1);
    }
}

TEST_F(LlamaRuntimeLoadTest, ThreadsBelowOneUseTheDefaultCount) {
    // The fixture's cores give 4 physical ones and no load figure, so 0 and -3 both end at 4.
    EXPECT_EQ(load({4096, false, 0}).threads, 4);
    EXPECT_EQ(load({4096, false, -3}).threads, 4);
    EXPECT_EQ(fake.contextSettings.back().threads, 4);
}

} // namespace
} // namespace orvane
