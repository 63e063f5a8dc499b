// The assistant side of the model: starting it over a pinned model of the test's own, the
// actions of the model row, and the cloud key, in virtual time.

#include "AssistantSupport.hpp"
#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Shell/OutcomeLog.hpp"
#include "OrvaneStorage/Evidence/EvidenceRevision.hpp"
#include "Support/AppModelFixture.hpp"
#include "Support/BackgroundWork.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace orvane::testing {
namespace {

// Gives each test its own fixture, model folder and keychain. A test that needs a pinned model
// sets it in the fixture's assistant settings before starting, then lets background work finish
// before it reads the result. The parameterized suites below derive from this class to reuse the
// same helpers.
class AssistantSide : public ::testing::Test {
protected:
    // Installed models live here, apart from the folders the tests write their source files to, so
    // removing a model can be told from losing the user's file.
    std::filesystem::path models() const { return fixture.paths.root / "Models"; }
    AppModel& model() { return fixture.model(); }

    // A pinned model of `version`, already installed before the model starts.
    PinnedModel installedPinnedModel(const std::string& version) {
        // The version is part of both the path and the contents, so two versions in one test never
        // share a file or the same bytes.
        const auto file =
            writeModelFile(fixture.folder.path() / "weights" / version, "weights of " + version);
        PinnedModel pinned = pinnedModelFor(file, version);
        // Installs directly, without going through the assistant, so the model finds the file in
        // place when it starts.
        installModel(pinned, file, models());
        return pinned;
    }

    // Starting alone is not enough: the manager reports its first state from background work, and
    // until then the local model does not count as ready.
    AppModel& startedModel() {
        model().assistant().start();
        finishBackgroundWork();
        return model();
    }

    // Every file below the fixture's folder whose bytes hold `text`.
    std::vector<std::string> filesHolding(const std::string& text) const {
        std::vector<std::string> found;
        for (const auto& entry :
             std::filesystem::recursive_directory_iterator(fixture.folder.path())) {
            if (!entry.is_regular_file()) {
                continue;
            }
            // Raw bytes are searched, so text inside a binary file such as the database is found
            // too.
            std::ifstream file(entry.path(), std::ios::binary);
            // The empty braces stand for the end-of-stream iterator, so the file is read to its
            // end.
            const std::string bytes((std::istreambuf_iterator<char>(file)), {});
            if (bytes.find(text) != std::string::npos) {
                found.push_back(entry.path().string());
            }
        }
        return found;
    }

    // The three settings change in one mutation, so no client is ever set up from a half-changed
    // mix. Without an endpoint there is no client at all, which the limit test relies on.
    void useCustomEndpoint(const std::string& endpoint) {
        model().mutateSettings([&endpoint](AppSettings& settings) {
            settings.cloudProvider = "custom";
            settings.cloudEndpoint = endpoint;
            settings.cloudModel = "test-model";
        });
    }

    AppModelFixture fixture;
};

TEST_F(AssistantSide, StartingFollowsTheInstalledPinnedModelAndDropsOlderVersions) {
    // Two versions are installed but just the second is pinned. The older file is asserted to
    // exist first, so its absence later can be put down to the start.
    const PinnedModel older = installedPinnedModel("2.0.1");
    const auto olderFile = models() / older.fileName();
    ASSERT_TRUE(std::filesystem::exists(olderFile));
    const PinnedModel pinned = installedPinnedModel("2.1.0");
    fixture.assistant.pinned = pinned;
    // The installed file holds a few words and no real weights, so a scripted session takes the
    // place of loading it.
    fixture.assistant.makeSession = scriptedSessions([](const GenerationRequest&) { return ""; });

    model().assistant().start();
    EXPECT_EQ(model().assistant().state().pinned, pinned);
    EXPECT_TRUE(model().assistant().state().manager);
    // The manager exists as soon as start returns, but readiness waits for its first report.
    // Reading this after the background work would miss that gap.
    EXPECT_FALSE(model().assistant().localModelReady()) << "before the manager's first state";
    finishBackgroundWork();

    EXPECT_EQ(model().assistant().state().modelState, ModelState::installed("2.1.0"));
    EXPECT_TRUE(model().assistant().localModelReady());
    EXPECT_TRUE(model().assistant().state().session);
    EXPECT_TRUE(model().assistant().state().engine);
    // The cleanup goes by the pinned version: 2.0.1 is deleted while 2.1.0, in the same folder,
    // stays.
    EXPECT_FALSE(std::filesystem::exists(olderFile));
    EXPECT_TRUE(std::filesystem::exists(models() / pinned.fileName()));
}

struct RevisionCase {
    const char* version;
    int revision;
};

class EvidenceRevisionOfPinnedModel : public AssistantSide,
                                      public ::testing::WithParamInterface<RevisionCase> {};

TEST_P(EvidenceRevisionOfPinnedModel, FollowsTheVersionInNumericOrder) {
    // The revision is state shared beyond this model, so the old value is kept and put back at the
    // end. The check between them is an EXPECT, which does not leave the test early and skip the
    // restore.
    const int before = EvidenceRevision::current();
    // The file is written but not installed, so the revision has to follow from the pinned version
    // alone.
    fixture.assistant.pinned =
        pinnedModelFor(writeModelFile(fixture.folder.path() / "weights", "w"), GetParam().version);
    startedModel();
    EXPECT_EQ(EvidenceRevision::current(), GetParam().revision);
    EvidenceRevision::set(before);
}

// The change lies between 2.0.1 and 2.0.2. Version 2.0.10 tells numeric order from text order:
// compared as text it would sort before 2.0.2 and give 1, while as numbers 10 is above 2 and gives
// 2.
INSTANTIATE_TEST_SUITE_P(Versions, EvidenceRevisionOfPinnedModel,
                         ::testing::Values(RevisionCase{"1.9", 1}, RevisionCase{"2.0.1", 1},
                                           RevisionCase{"2.0.2", 2}, RevisionCase{"2.0.10", 2},
                                           RevisionCase{"2.1", 2}));

TEST_F(AssistantSide, AnOlderProtocolDecidesOnlyWhenForced) {
    fixture.assistant.pinned = installedPinnedModel("2.1.0");
    // Guards the premise: if the helper ever pinned a model of protocol 2, the fallback expected
    // below would have no cause.
    ASSERT_LT(fixture.assistant.pinned->protocolVersion, 2) << "the prompts speak version 1";
    startedModel();
    // The user's choice stays local throughout. What changes below is the effective engine, which
    // may differ from the setting.
    model().mutateSettings(
        [](AppSettings& settings) { settings.decisionsEngine = AIEngine::local; });
    {
        // The inner block undoes this override before the next one is made. Null stands for the
        // variable not being set.
        const ScopedEnvironment unforced("KESTRIN_FORCE_MODEL_DECISIONS", nullptr);
        EXPECT_EQ(model().cleanup().effectiveEngine(AITask::decisions), AIEngine::rules);
        EXPECT_EQ(model().cleanup().fallbackReason(AITask::decisions),
                  "The installed model cannot make cleanup decisions, so the built-in rules "
                  "work instead.");
        // No model version is reported while the rules decide, although 2.1.0 is installed; it
        // shows once the local engine is in effect.
        EXPECT_EQ(model().cleanup().cleanupModelVersion(), std::nullopt);
    }
    const ScopedEnvironment forced("KESTRIN_FORCE_MODEL_DECISIONS", "");
    EXPECT_EQ(model().cleanup().effectiveEngine(AITask::decisions), AIEngine::local);
    EXPECT_EQ(model().cleanup().fallbackReason(AITask::decisions), std::nullopt);
    EXPECT_EQ(model().cleanup().cleanupModelVersion(), "2.1.0");
}

TEST_F(AssistantSide, InstallingFromAFileSwitchesTheRulesToTheLocalModel) {
    // The contents are 14 characters long, which is the 14 B that the removal reports further
    // down.
    const auto file = writeModelFile(fixture.folder.path() / "picked.gguf", "picked weights");
    fixture.assistant.pinned = pinnedModelFor(file, "2.1.0");
    startedModel();
    EXPECT_EQ(model().assistant().state().modelState.stateCase, ModelState::Case::notInstalled);
    model().mutateSettings(
        [](AppSettings& settings) { settings.decisionsEngine = AIEngine::rules; });

    // No path means the user closed the file panel, so neither a message nor an error may appear.
    model().assistant().installModelFromFile(std::nullopt);
    finishBackgroundWork();
    EXPECT_EQ(model().assistant().state().modelMessage, std::nullopt) << "a cancelled panel";

    model().assistant().installModelFromFile(file);
    finishBackgroundWork();
    EXPECT_EQ(model().assistant().state().modelMessage, "Model installed from file and verified.");
    // A successful install moves the engine from the rules to the local model. The second check
    // loads the settings from the store, so the switch must have been saved and not just held in
    // memory.
    EXPECT_EQ(model().settings().decisionsEngine, AIEngine::local);
    EXPECT_EQ(fixture.services().settingsStore->load().decisionsEngine, AIEngine::local);
    EXPECT_TRUE(std::filesystem::exists(file)) << "the user's file stays";

    model().assistant().removeModel();
    finishBackgroundWork();
    EXPECT_EQ(model().assistant().state().modelMessage, "Model removed, 14 B freed.");
    // Removing again is not an error: with no file left it reports 0 B.
    model().assistant().removeModel();
    finishBackgroundWork();
    EXPECT_EQ(model().assistant().state().modelMessage, "Model removed, 0 B freed.");
}

TEST_F(AssistantSide, AFileThatIsNotThePinnedModelIsRefusedWithTheManagersSentence) {
    // The pinned model is described from one file and the install is given another with different
    // contents, so verification has to fail.
    fixture.assistant.pinned = pinnedModelFor(
        writeModelFile(fixture.folder.path() / "real.gguf", "real weights"), "2.1.0");
    startedModel();
    model().mutateSettings(
        [](AppSettings& settings) { settings.decisionsEngine = AIEngine::cloud; });
    model().assistant().installModelFromFile(
        writeModelFile(fixture.folder.path() / "other.gguf", "other weights"));
    finishBackgroundWork();
    ASSERT_TRUE(model().assistant().state().modelMessage);
    // Any sentence but the success one will do, because the wording belongs to the manager.
    EXPECT_NE(model().assistant().state().modelMessage, "Model installed from file and verified.");
    // A refused file must leave the chosen engine alone; the switch to local belongs to a
    // successful install.
    EXPECT_EQ(model().settings().decisionsEngine, AIEngine::cloud);
}

TEST_F(AssistantSide, ActionsBeforeTheStartDoNothing) {
    // The key works without start, so it is stored first. It then shows that the calls below leave
    // it in place, since they concern the model and not the key.
    model().mutateSettings([](AppSettings& settings) { settings.cloudProvider = "anthropic"; });
    model().assistant().saveCloudKey("sk-kept");
    ASSERT_TRUE(model().assistant().cloudKeyStored());
    model().assistant().downloadModel();
    model().assistant().removeModel();
    // Lets any work that was wrongly queued run, so that its message would be seen here.
    finishBackgroundWork();
    EXPECT_EQ(model().assistant().state().modelMessage, std::nullopt);
    EXPECT_TRUE(model().assistant().cloudKeyStored());
    EXPECT_TRUE(model().assistant().cloudClient()->hasAPIKey());
}

TEST_F(AssistantSide, DeletingTheAssistantDataRemovesTheModelAndTheKey) {
    fixture.assistant.pinned = installedPinnedModel("2.1.0");
    startedModel();
    model().assistant().saveCloudKey("sk-gone");
    ASSERT_TRUE(model().assistant().cloudKeyStored());
    model().assistant().deleteAssistantData();
    // The key has to be gone as soon as the call returns, before background work has run. The
    // model file is checked after that work, because its removal is allowed to take longer.
    EXPECT_FALSE(model().assistant().cloudKeyStored());
    EXPECT_FALSE(model().assistant().cloudClient()->hasAPIKey());
    finishBackgroundWork();
    EXPECT_FALSE(std::filesystem::exists(models() / fixture.assistant.pinned->fileName()));
}

TEST_F(AssistantSide, AKeyIsTrimmedAndABlankOneRemovesIt) {
    useCustomEndpoint("https://llm.example.com/v1");
    startedModel();
    // The key is filed under an account that the client names, so the endpoint must be set before
    // the account is read.
    const auto account = model().assistant().cloudClient()->keyAccount();
    model().assistant().saveCloudKey("  sk-test-123 \n");
    EXPECT_TRUE(model().assistant().cloudKeyStored());
    // Reads the keychain itself, as the stored flag would not show whether the spaces and the line
    // break were cut off.
    EXPECT_EQ(fixture.assistant.keychain.get(account), "sk-test-123");
    for (const std::optional<std::string>& blank :
         {std::optional<std::string>(" \t"), std::optional<std::string>(""),
          std::optional<std::string>()}) {
        // Stores a key in each round, so that each of the three blanks has one to remove. Without
        // this the second and third would pass with nothing to do.
        model().assistant().saveCloudKey("sk-again");
        model().assistant().saveCloudKey(blank);
        EXPECT_FALSE(model().assistant().cloudKeyStored());
        EXPECT_EQ(fixture.assistant.keychain.get(account), std::nullopt);
    }
    // Saving and removing both stay silent; a message appears when a key is refused.
    EXPECT_EQ(model().outcomes().lastActionMessage(), std::nullopt);
}

struct RefusedKeyCase {
    const char* name;
    const char* endpoint;
    const char* message;
};

// Checks refusals before anything reaches the keychain: the reason goes to the outcome message and
// the key is dropped.
class RefusedKey : public AssistantSide, public ::testing::WithParamInterface<RefusedKeyCase> {};

TEST_P(RefusedKey, SaysWhyAndStoresNothing) {
    useCustomEndpoint(GetParam().endpoint);
    model().assistant().saveCloudKey("sk-secret-value");
    EXPECT_EQ(model().outcomes().lastActionMessage(),
              std::optional<std::string>(GetParam().message));
    EXPECT_FALSE(model().assistant().cloudKeyStored());
    // The call takes no account, so a result of 0 also rules out a key filed under some other
    // account.
    EXPECT_EQ(fixture.assistant.keychain.deleteAll(), 0);
}

// The names become part of the test names, where GoogleTest accepts letters, digits and
// underscores but no spaces. Each endpoint fails for one reason: it is absent, it uses plain HTTP
// to another host, or it carries a user name and password.
INSTANTIATE_TEST_SUITE_P(
    Endpoints, RefusedKey,
    ::testing::Values(
        RefusedKeyCase{"NoEndpoint", "",
                       "Enter the endpoint first; the key is stored per endpoint."},
        RefusedKeyCase{"PlainHTTPElsewhere", "http://llm.example.com/v1",
                       "Could not save the API key: HTTPS is required (plain HTTP is only "
                       "allowed for localhost)."},
        RefusedKeyCase{"CredentialsInTheURL", "https://me:pw@llm.example.com/v1",
                       "Could not save the API key: credentials in the URL are not allowed."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AssistantSide, PlainHTTPToThisComputerTakesAKey) {
    // The loopback address counts as this computer although it is not spelled localhost, so plain
    // HTTP is accepted.
    useCustomEndpoint("http://127.0.0.1:8080/v1");
    model().assistant().saveCloudKey("sk-local");
    EXPECT_TRUE(model().assistant().cloudKeyStored());
    EXPECT_EQ(model().outcomes().lastActionMessage(), std::nullopt);
}

// The real Secret Service store with no session bus to reach: it refuses, the user reads why,
// and the key reaches no file.
TEST_F(AssistantSide, AKeyringThatCannotStoreSaysSoAndLeavesNoKeyOnDisk) {
    // Points at a socket that does not exist, so the test cannot reach the keyring of whoever runs
    // it.
    const ScopedEnvironment noBus("DBUS_SESSION_BUS_ADDRESS",
                                  "unix:path=/nonexistent/kestrin-test-bus");
    // D-Bus can also look for a session through the X display, so that way is closed too. Both
    // overrides last until the test ends.
    const ScopedEnvironment noDisplay("DISPLAY", nullptr);
    // Replaces the fixture's keychain after the environment has changed and before the key is
    // saved.
    fixture.assistant.keychain = SecretStore("Kestrin.test");
    useCustomEndpoint("https://llm.example.com/v1");
    // Distinctive enough that a match in a file can come from nowhere but this test.
    const std::string key = "sk-never-on-disk-8c1f";
    model().assistant().saveCloudKey(key);
    EXPECT_EQ(model().outcomes().lastActionMessage(),
              "Could not save the API key: no keyring (Secret Service) answers in this session.");
    EXPECT_FALSE(model().assistant().cloudKeyStored());
    // The search comes after the settings have been handled and the database checkpointed, so that
    // a key waiting to be written would have reached a file by then.
    model().settingsChanged();
    fixture.services().db->checkpoint();
    // Comparing with an empty list, and not just its size, makes a failure print the paths that
    // hold the key.
    EXPECT_EQ(filesHolding(key), std::vector<std::string>{});
}

TEST_F(AssistantSide, TheCloudLimitCountsTokensOfItsPeriod) {
    EXPECT_TRUE(model().assistant().cloudWithinLimit())
        << "the default provider has a client, no limit";
    // With no client the answer is no, whatever has been used, as there is nothing to send a
    // request to.
    useCustomEndpoint("");
    EXPECT_FALSE(model().assistant().cloudWithinLimit()) << "no client";
    useCustomEndpoint("https://llm.example.com/v1");
    model().mutateSettings([](AppSettings& settings) {
        settings.cloudTokenLimit = 1000;
        settings.cloudLimitPeriod = CloudLimitPeriod::day;
    });
    // Recorded at the fixture's time, so the tokens fall into the day that is being counted.
    model().assistant().cloudUsage()->record(999, fixture.clock.now());
    model().assistant().refreshCloudUsage();
    EXPECT_EQ(model().assistant().cloudTokensUsed(), 999);
    EXPECT_TRUE(model().assistant().cloudWithinLimit());
    model().assistant().cloudUsage()->record(1, fixture.clock.now());
    // One more token makes 1000 of 1000, which is already outside. The usage is not refreshed in
    // between, so the check has to see the new record by itself.
    EXPECT_FALSE(model().assistant().cloudWithinLimit())
        << "a count equal to the limit is outside it";
    // Zero means no limit, not an allowance of nothing: the 1000 tokens already used no longer
    // matter.
    model().mutateSettings([](AppSettings& settings) { settings.cloudTokenLimit = 0; });
    EXPECT_TRUE(model().assistant().cloudWithinLimit());
}

} // namespace
} // namespace orvane::testing
