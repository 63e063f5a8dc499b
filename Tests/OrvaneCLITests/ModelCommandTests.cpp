// The model development commands of the built tool, run as a child with the toy model. This
// build pins no model, so the commands that need one fail in their own words.

#include "KestrinSession.hpp"
#include "OrvaneAI/Prompts/PromptLibrary.hpp"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace orvane::testing {
namespace {

const std::string toyModel = KESTRIN_TOY_MODEL;

// The user's content is itself JSON held in a string, so its quotes are escaped once more inside
// the raw literal.
const std::string classifyMessages =
    R"json([{"role":"system","content":"Classify the cleanup item. Answer with JSON only."},
            {"role":"user","content":"{\"path\":\"/home/ana/.cache/thumbnails\",\"bytes\":52428800}"}])json";

class ModelCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Generations use every thread the runtime chooses; on one processor that is one.
        session.runOnOneProcessor();
    }

    // The name is the same for each call within a test, so a row of the table below can name
    // messages.json without knowing the root.
    std::string messagesFile(const std::string& contents) const {
        const std::string path = session.root() / "messages.json";
        session.writeFile(path, contents);
        return path;
    }

    static void requireToyModel() {
        if (!std::filesystem::exists(toyModel)) {
            GTEST_SKIP() << "the toy model is made by the ToyModel.make test (run ctest)";
        }
    }

    KestrinSession session;
};

TEST_F(ModelCommandTest, MissingOperandsAndUnreadableMessagesPrintTheUsageLine) {
    const std::string rawgenUsage = "usage: rawgen <model> <messages.json> [classify|none]\n";
    // Expected status is 2 throughout, for operands the command cannot use; a model that fails to
    // load gives 1 in the tests further down. The rows with messages go from text that is not
    // JSON, through an object where an array belongs, to an unknown role, a content that is no
    // string and a content left out.
    const struct {
        std::vector<std::string> arguments;
        // The messages file written first, when there is one.
        const char* messages;
        // The complete standard output: the usage line is expected there and not on standard
        // error.
        std::string line;
    } cases[] = {
        {{"rawgen"}, nullptr, rawgenUsage},
        {{"rawgen", toyModel}, nullptr, rawgenUsage},
        {{"rawgen", toyModel, "no-such-messages.json"}, nullptr, rawgenUsage},
        {{"rawgen", toyModel, "messages.json"}, "not json", rawgenUsage},
        {{"rawgen", toyModel, "messages.json"}, R"({"role":"user","content":"hi"})", rawgenUsage},
        {{"rawgen", toyModel, "messages.json"}, R"([{"role":"tool","content":"hi"}])", rawgenUsage},
        {{"rawgen", toyModel, "messages.json"}, R"([{"role":"user","content":3}])", rawgenUsage},
        {{"rawgen", toyModel, "messages.json"}, R"([{"role":"user"}])", rawgenUsage},
        {{"model-download"}, nullptr, "usage: kestrin model-download <directory>\n"},
        {{"model-install"}, nullptr, "usage: kestrin model-install <file.gguf>\n"},
        {{"selftest"}, nullptr, "usage: kestrin selftest <model.gguf>\n"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.arguments.back());
        // Must come before the run. The third row writes nothing, because its file has to be
        // missing.
        if (each.messages != nullptr) {
            messagesFile(each.messages);
        }
        const auto result = session.run(each.arguments);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, each.line);
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(ModelCommandTest, RawgenConstrainsToAClassificationUnlessAnotherModeIsNamed) {
    requireToyModel();
    const std::string messages = messagesFile(classifyMessages);

    // No mode is given, so the reply has to come out constrained: even a toy model must then
    // produce a JSON object with a known category.
    const auto classified = session.run({"rawgen", toyModel, messages});
    ASSERT_EQ(classified.status, 0) << classified.err;
    ASSERT_TRUE(classified.out.ends_with("\n"));
    ASSERT_TRUE(classified.json().is<JSONValue::Object>()) << classified.out;
    const auto& categories = PromptLibrary::bundled().categories();
    const auto category = classified.json()["category"];
    // Both the member and its string are checked before the dereference below, so a reply without
    // a category fails the test instead of crashing it.
    ASSERT_TRUE(category && category->stringValue());
    // The prompt library's own list is the reference, so a category added there needs no change
    // here.
    EXPECT_NE(std::find(categories.begin(), categories.end(), *category->stringValue()),
              categories.end());
    EXPECT_EQ(classified.err, "");

    const auto free = session.run({"rawgen", toyModel, messages, "none"});
    ASSERT_EQ(free.status, 0) << free.err;
    EXPECT_TRUE(free.out.ends_with("\n"));
    // The same model and messages with the constraint off must give other text. What that text
    // says is not checked, since it need not be JSON.
    EXPECT_NE(free.out, classified.out);
}

TEST_F(ModelCommandTest, RawgenReportsAModelThatDoesNotLoadOnStandardError) {
    // The messages are valid, so only the missing model can cause the failure.
    const auto result =
        session.run({"rawgen", session.root() / "missing.gguf", messagesFile(classifyMessages)});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Model failed to load: Model file is missing or unreadable\n");
}

// A named pipe has no writer: reading it would wait for ever. Both operands are refused at
// once, in the same words as a missing file.
TEST_F(ModelCommandTest, RawgenRefusesNamedPipesAtOnce) {
    const std::string pipe = session.root() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);

    // The pipe stands in for each operand in turn while the other one is an ordinary path. As the
    // model it gives status 1 and a message on standard error; as the messages file it gives
    // status 2 and the usage line on standard output.
    const auto model = session.run({"rawgen", pipe, messagesFile(classifyMessages)});
    EXPECT_EQ(model.status, 1);
    EXPECT_EQ(model.err, "Model failed to load: Model file is missing or unreadable\n");

    const auto messages = session.run({"rawgen", toyModel, pipe});
    EXPECT_EQ(messages.status, 2);
    EXPECT_EQ(messages.out, "usage: rawgen <model> <messages.json> [classify|none]\n");
}

TEST_F(ModelCommandTest, ModelDownloadWithoutAPinnedModelLeavesTheFolderAlone) {
    // One folder exists with a file in it and the other does not, so the test sees both an
    // unwanted change and an unwanted creation.
    session.writeFile(session.root() / "models/kept.txt", "kept");
    for (const std::string folder : {"models", "absent"}) {
        const auto result = session.run({"model-download", folder});
        // The operand is present, so this is a failure with status 1 and not the usage error with
        // status 2.
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "no pinned model in this build\n");
        EXPECT_EQ(result.err, "");
    }
    EXPECT_FALSE(std::filesystem::exists(session.root() / "absent"));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(session.root() / "models")) {
        names.push_back(entry.path().filename());
    }
    // Comparing in listing order works because a single name is expected; directory_iterator
    // promises no order, so a second file would call for sorting.
    EXPECT_EQ(names, std::vector<std::string>{"kept.txt"});
    EXPECT_EQ(KestrinSession::readFile(session.root() / "models/kept.txt"), "kept");
}

TEST_F(ModelCommandTest, ModelInstallFailsInItsOwnWordsAndInstallsNothing) {
    requireToyModel();
    const auto modelSize = std::filesystem::file_size(toyModel);
    // A real model and a missing file must fail in the same words: what decides is that the build
    // has no published model, not the state of the file.
    for (const std::string& file : {toyModel, session.root() / "missing.gguf"}) {
        SCOPED_TRACE(file);
        const auto result = session.run({"model-install", file});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "install failed: No model is published for this app build\n");
        EXPECT_EQ(result.err, "");
    }
    // Not even the folder for installed models may be created.
    EXPECT_FALSE(std::filesystem::exists(session.dataFolder() + "/Models"));
    // Together with the size taken before the runs, this shows that the source file was neither
    // moved away nor cut short.
    EXPECT_EQ(std::filesystem::file_size(toyModel), modelSize);
}

TEST_F(ModelCommandTest, SelftestPrintsTheReportAndSucceedsWhateverTheModel) {
    requireToyModel();
    const auto measured = session.run({"selftest", toyModel});
    ASSERT_EQ(measured.status, 0) << measured.err;
    const JSONValue& report = measured.json();
    ASSERT_TRUE(report.is<JSONValue::Object>()) << measured.out;
    // Only the presence of these keys is checked, because timings, rates and memory differ from
    // one machine to the next.
    for (const char* key :
         {"runtimeAvailable", "backend", "modelDescription", "loadSeconds", "contextSize",
          "threads", "estimatedMemoryBytes", "promptTokens", "completionTokens",
          "promptTokensPerSecond", "generationTokensPerSecond", "totalSeconds",
          "outputWasValidJSON", "fallbackReason"}) {
        EXPECT_TRUE(report[key]) << key;
    }
    EXPECT_EQ(*report["backend"]->stringValue(), "cpu");
    // Trained for 2048 positions; the one processor allowed gives one thread.
    EXPECT_EQ(report["contextSize"]->numberValue(), 2048);
    EXPECT_EQ(report["threads"]->numberValue(), 1);

    // A model that cannot be loaded still gives status 0 and a full JSON object. The failure shows
    // inside the report, as an unknown backend, no valid output and an error member, so a caller
    // has to read the report and not the status.
    const auto missing = session.run({"selftest", session.root() / "missing.gguf"});
    EXPECT_EQ(missing.status, 0);
    ASSERT_TRUE(missing.json().is<JSONValue::Object>()) << missing.out;
    EXPECT_EQ(*missing.json()["backend"]->stringValue(), "unknown");
    EXPECT_EQ(missing.json()["outputWasValidJSON"]->boolValue(), false);
    EXPECT_TRUE(missing.json()["error"]);
}

} // namespace
} // namespace orvane::testing
