// The tool's logging wrapper around the real llama runtime and the toy model, with its
// standard error captured in a real file.

#include "OrvaneAI/Runtime/LLMError.hpp"
#include "OrvaneCLI/LoggingRuntime.hpp"
#include "Support/TemporaryFolder.hpp"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace orvane::cli {
namespace {

const std::filesystem::path toyModel = KESTRIN_TOY_MODEL;

// Standard error of this process goes to a file while one of these lives.
class CapturedStandardError {
public:
    CapturedStandardError() : saved_(::dup(STDERR_FILENO)) {
        const int file = ::open(path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~CapturedStandardError() { restore(); }
    CapturedStandardError(const CapturedStandardError&) = delete;
    CapturedStandardError& operator=(const CapturedStandardError&) = delete;

    // Everything written since the capture began; ends the capture.
    std::string text() {
        restore();
        std::FILE* in = std::fopen(path().c_str(), "rb");
        std::string all;
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
            all.append(buffer, n);
        }
        std::fclose(in);
        return all;
    }

private:
    std::string path() const { return folder_ / "stderr"; }
    void restore() {
        if (saved_ >= 0) {
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }

    testing::TemporaryFolder folder_;
    int saved_;
};

// KESTRIN_DEBUG_LLM as given (absent when none) for the life of one of these.
class DebugVariable {
public:
    explicit DebugVariable(const std::optional<std::string>& value) {
        if (value) {
            ::setenv("KESTRIN_DEBUG_LLM", value->c_str(), 1);
        } else {
            ::unsetenv("KESTRIN_DEBUG_LLM");
        }
    }
    ~DebugVariable() { ::unsetenv("KESTRIN_DEBUG_LLM"); }
    DebugVariable(const DebugVariable&) = delete;
    DebugVariable& operator=(const DebugVariable&) = delete;
};

GenerationRequest shortRequest(std::vector<ChatMessage> messages) {
    // A few tokens without a grammar: the reply is nonsense, but quick even under the sanitizers.
    return GenerationRequest(std::move(messages), 4, 0.0, OutputConstraint::none(), {}, 3600, 7);
}

class LoggingRuntimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(toyModel)) {
            GTEST_SKIP() << "the toy model is made by the ToyModel.make test (run ctest)";
        }
    }

    LoggingRuntime runtime;
};

TEST_F(LoggingRuntimeTest, LoadInfoAndUnloadAreTheInnerRuntimes) {
    EXPECT_EQ(runtime.info(), std::nullopt);
    const RuntimeInfo info = runtime.load(toyModel, {4096, true, 1});
    EXPECT_EQ(runtime.info(), info);
    EXPECT_EQ(runtime.inner().info(), info);
    EXPECT_EQ(info.threads, 1);

    runtime.unload();
    EXPECT_EQ(runtime.info(), std::nullopt);
    EXPECT_EQ(runtime.inner().info(), std::nullopt);

    try {
        runtime.load(toyModel.string() + ".missing", {});
        FAIL() << "a missing model file loaded";
    } catch (const LLMError& error) {
        EXPECT_EQ(error.errorCase(), LLMError::Case::modelLoadFailed);
    }
}

// The failure itself is what one debugs: it is logged in place of the reply, and passed on.
TEST_F(LoggingRuntimeTest, AFailedGenerationPassesItsErrorAndLogsIt) {
    const DebugVariable debug(std::string("1"));
    CapturedStandardError captured;
    std::string message;
    try {
        runtime.generate(shortRequest({{ChatMessage::Role::user, "hello"}}));
        FAIL() << "a generation without a model succeeded";
    } catch (const LLMError& error) {
        EXPECT_EQ(error.errorCase(), LLMError::Case::notLoaded);
        message = error.what();
    }
    EXPECT_EQ(captured.text(), "--- prompt: hello\n--- failed: " + message + "\n");
}

TEST_F(LoggingRuntimeTest, WritesThePromptAndTheReplyOnlyWhenAsked) {
    struct Case {
        const char* name;
        std::optional<std::string> variable;
        std::vector<ChatMessage> messages;
        // The prompt line as logged; none when nothing may be logged.
        std::optional<std::string> promptLine;
    };
    const std::vector<Case> cases = {
        {"absent", std::nullopt, {{ChatMessage::Role::user, "hello"}}, std::nullopt},
        {"any value", std::string("yes"), {{ChatMessage::Role::user, "hello"}}, "hello"},
        {"empty value",
         std::string(),
         {{ChatMessage::Role::system, "Be brief.\nReally."},
          {ChatMessage::Role::user, "first line\nsecond line"}},
         "first line ⏎ second line"},
        {"last message only",
         std::string(),
         {{ChatMessage::Role::user, "question"}, {ChatMessage::Role::assistant, "answer\n"}},
         "answer ⏎ "},
        {"no messages", std::string(), {}, ""},
    };
    runtime.load(toyModel, {4096, true, 1});
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const GenerationRequest request = shortRequest(each.messages);
        const GenerationResult plain = runtime.inner().generate(request);

        const DebugVariable debug(each.variable);
        CapturedStandardError captured;
        const GenerationResult result = runtime.generate(request);
        const std::string logged = captured.text();

        // Greedy decoding with a fixed seed: the wrapper hands back what the runtime made.
        EXPECT_EQ(result.text, plain.text);
        EXPECT_EQ(result.completionTokens, plain.completionTokens);
        EXPECT_EQ(logged, each.promptLine ? "--- prompt: " + *each.promptLine +
                                                "\n--- reply: " + result.text + "\n"
                                          : "");
    }
}

} // namespace
} // namespace orvane::cli
