// Judging the Clean up list with a language model, over a real storage side: a scripted local
// runtime, the toy model of the tests, and a cloud provider played by a loopback server.

#include "AssistantSupport.hpp"
#include "OrvaneAITests/LoopbackHTTPServer.hpp"
#include "OrvaneApp/Model/Assistant/ModelAnswers.hpp"
#include "OrvaneApp/Model/Cleanup/CleanupModel.hpp"
#include "OrvaneApp/Model/Cleanup/ProtectedFolderCandidate.hpp"
#include "OrvaneApp/Model/Index/DuplicateBox.hpp"
#include "StorageModelSupport.hpp"

// After the storage headers, whose evidence has a field that Qt's `signals` keyword would eat.
#include "OrvaneApp/Model/Apps/AppsModel.hpp"
#include "OrvaneApp/Model/Assistant/AssistantModel.hpp"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace orvane::testing {
namespace {

// One verdict in the form the assistant can read. The scripted local model returns it as it is;
// the fake cloud copies it for each item and adds the item's index.
constexpr const char* keepAnswer =
    R"({"category":"cache","risk":"low","action":"keep","confidence":"medium","reason":"Kept by the test.","consequence":"The tool fetches it again."})";

// Sets up a home with things to clean, picks the model that decides and runs judging to its end.
// The calls have an order: write the folders, choose the model, hook up recordPublishedVerdicts if
// the steps matter, and then call buildAndJudge.
class Judging : public StorageModelTest {
protected:
    // `count` folders of the developer scan's cache, each a candidate of its own.
    void writeCacheFolders(int count, const std::string& prefix = "tool-") {
        // Folder names are the prefix plus a running number, so a second call needs another prefix
        // to add folders instead of writing to the same ones.
        for (int index = 0; index < count; ++index) {
            allocateFile(".cache/" + prefix + std::to_string(index) + "/blob.bin",
                         static_cast<off_t>(2 * mebibyte));
        }
    }

    // The pinned model is installed; the local model decides with `makeSession`.
    void useLocalModel(const std::filesystem::path& weights,
                       std::optional<AssistantServices::SessionFactory> makeSession) {
        // The description is made from the very file that is installed next, and it carries
        // `version`, the name under which the verdicts are later stored and looked up.
        fixture.assistant.pinned = pinnedModelFor(weights, version);
        installModel(*fixture.assistant.pinned, weights, fixture.paths.root / "Models");
        // Without a factory the fixture's own one stays in place; the toy model test relies on
        // this to load real weights.
        if (makeSession) {
            fixture.assistant.makeSession = *makeSession;
        }
        model().mutateSettings(
            [](AppSettings& settings) { settings.decisionsEngine = AIEngine::local; });
    }

    // Scans, builds the graph, starts the assistant side and lets every pass run out.
    void buildAndJudge() {
        openedModel();
        scanDeveloperFolders();
        model().apps().loadGraph(false);
        finish();
        // Starts last, once the scan and the application graph are in, so judging has a complete
        // list to work on.
        model().assistant().start();
        settle();
    }

    // Background work may post more work several times over; rounds end when nothing runs.
    void settle() {
        // The bound turns work that keeps posting more work into a failed test instead of one that
        // hangs.
        for (int round = 0; round < 200; ++round) {
            finish();
            // Idle threads alone prove little, because between two steps the pool can be empty
            // while the next step waits for the GUI thread. So the pass, the list and the search
            // for copies must all have ended too.
            if (!model().cleanup().modelTask() && !model().cleanup().proposalsLoading() &&
                !model().cleanup().protectedFoldersLoading() &&
                QThreadPool::globalInstance()->activeThreadCount() == 0) {
                // One more round delivers what a worker queued just before it went idle.
                finish();
                return;
            }
        }
        ADD_FAILURE() << "judging did not come to an end";
    }

    // How many published proposals show a verdict of the model, each time that number changed.
    std::vector<std::size_t>& recordPublishedVerdicts() {
        // The follower runs on any storage change, including those that have nothing to do with
        // verdicts, so a count equal to the last one is not recorded again.
        followStorage([this] {
            std::size_t judged = 0;
            for (const CleanupProposal& proposal : model().cleanup().proposals()) {
                // A proposal carries a model version once a model has judged it, so this counts
                // judged entries.
                judged += proposal.modelVersion.has_value() ? 1 : 0;
            }
            if (published.empty() || published.back() != judged) {
                published.push_back(judged);
            }
        });
        return published;
    }

    std::int64_t storedVerdicts(const std::string& of) { return storage().verdicts->count(of); }

    std::filesystem::path weightsFile() {
        return writeModelFile(fixture.folder.path() / "weights.gguf", "scripted weights");
    }

    const std::string version = "2.1.0";
    std::vector<std::size_t> published;
    ScopedEnvironment forced{"KESTRIN_FORCE_MODEL_DECISIONS", ""};
};

// Answers every item as `outcomes` says by its position (true: a usable answer), then usably.
MockRuntime::Responder scriptedAnswers(std::vector<bool> outcomes,
                                       std::shared_ptr<std::atomic<int>> items) {
    // The counter is shared with the test and counts items, not requests. A first request, at
    // temperature 0, takes the next position; the warmer repeat looks at the position just taken.
    // So an item marked unusable fails both times and still counts once.
    return [outcomes = std::move(outcomes), items](const GenerationRequest& request) {
        // The assistant asks a second time, warmer, after an answer it cannot read.
        const int item = request.temperature <= 0 ? items->fetch_add(1) : items->load() - 1;
        // Positions beyond the script count as usable, so an empty script answers everything.
        const bool usable =
            item >= static_cast<int>(outcomes.size()) || outcomes[static_cast<std::size_t>(item)];
        // Plain words in place of JSON, which the assistant cannot read as a verdict.
        return usable ? std::string(keepAnswer) : std::string("no verdict here");
    };
}

TEST_F(Judging, TheLocalModelRepublishesEveryFifthAnswerAndAtTheEnd) {
    writeCacheFolders(9);
    auto items = std::make_shared<std::atomic<int>>(0);
    useLocalModel(weightsFile(), scriptedSessions(scriptedAnswers({}, items)));
    // Has to come before the judging, or the first publications would be missed.
    recordPublishedVerdicts();
    buildAndJudge();

    const auto total = static_cast<std::size_t>(model().cleanup().modelToJudge());
    // The scan may offer more than the nine folders written, so the expectations are built from
    // the real total.
    ASSERT_GE(total, 9U);
    EXPECT_EQ(model().cleanup().decidingModel(), version);
    EXPECT_EQ(model().cleanup().modelJudged(), model().cleanup().modelToJudge());
    EXPECT_EQ(storedVerdicts(version), static_cast<std::int64_t>(total));
    EXPECT_EQ(items->load(), static_cast<int>(total));
    std::vector<std::size_t> expected{0};
    // With 9 items the list becomes 0, 5, 9. With 10 it becomes 0, 5, 10: the strict comparison
    // keeps a total that is a multiple of five from being listed twice.
    for (std::size_t step = 5; step < total; step += 5) {
        expected.push_back(step);
    }
    expected.push_back(total);
    // The zeros are taken out on both sides, as it does not matter here whether the list was
    // published before the first verdict.
    std::erase(published, std::size_t{0});
    expected.erase(expected.begin());
    EXPECT_EQ(published, expected);

    // Everything has a verdict now: a rebuild asks nothing and counts them all as judged.
    model().cleanup().refreshProposals(true);
    settle();
    // The number of items asked has not moved, so the rebuilt list got its verdicts from the
    // store.
    EXPECT_EQ(items->load(), static_cast<int>(total));
    EXPECT_FALSE(model().cleanup().modelTask());
    EXPECT_EQ(model().cleanup().modelJudged(), model().cleanup().modelToJudge());
}

TEST_F(Judging, ThreeUnusableAnswersInARowStopTheLocalPass) {
    writeCacheFolders(9);
    auto items = std::make_shared<std::atomic<int>>(0);
    useLocalModel(weightsFile(), scriptedSessions(scriptedAnswers(
                                     {false, false, true, false, false, false}, items)));
    buildAndJudge();

    // Items one and two fail, the third succeeds and resets the run, and four, five and six fail.
    // The sixth is the third failure in a row and ends the pass.
    EXPECT_EQ(items->load(), 6) << "no seventh item is asked";
    // Five of the six asked: the one usable answer and the four failures that did not end the
    // pass. The sixth item gets no verdict.
    EXPECT_EQ(model().cleanup().modelJudged(), 5);
    EXPECT_EQ(storedVerdicts(version), 5);
    EXPECT_FALSE(model().cleanup().modelTask());
    EXPECT_EQ(model().cleanup().modelNotice(),
              "The AI model stopped answering, so the remaining items are not judged. Check the "
              "model in Settings › Local model, then rebuild the list.");
    std::size_t fallbacks = 0;
    for (const CleanupProposal& proposal : model().cleanup().proposals()) {
        fallbacks += proposal.modelReason == ModelAnswers::localFallbackReason ? 1 : 0;
    }
    // The failures at positions one, two, four and five are stored with the fallback reason. The
    // item that ended the pass is not among them.
    EXPECT_EQ(fallbacks, 4U);
}

TEST_F(Judging, TheToyModelJudgesEveryCandidate) {
    // The path is set by the build, and the file is made by another test, so it can be absent when
    // this test runs alone.
    const std::filesystem::path toyModel = KESTRIN_TOY_MODEL;
    if (!std::filesystem::exists(toyModel)) {
        GTEST_SKIP() << "the toy model is made by the ToyModel.make test (run ctest)";
    }
    writeCacheFolders(2);
    useLocalModel(toyModel, std::nullopt);
    recordPublishedVerdicts();
    buildAndJudge();

    ASSERT_GE(model().cleanup().modelToJudge(), 2);
    EXPECT_EQ(model().cleanup().modelJudged(), model().cleanup().modelToJudge());
    // The store holds a verdict for each candidate, including those that have left the published
    // list.
    EXPECT_EQ(storedVerdicts(version), model().cleanup().modelToJudge());
    ASSERT_FALSE(published.empty());
    // What the toy model answers is whatever its random weights say: an item it calls
    // protected leaves the list, and a folder it approves hides the items inside. So the
    // count shown may be below the count judged; what must hold is that everything listed
    // carries the model's verdict once the pass is over.
    for (const CleanupProposal& proposal : model().cleanup().proposals()) {
        EXPECT_EQ(proposal.modelVersion, std::optional<std::string>(version)) << proposal.path;
    }
    // The last count published must cover the whole list, so no entry was left without a verdict
    // at the end.
    EXPECT_EQ(published.back(), model().cleanup().proposals().size());
}

// A cloud provider on this computer: each request's items are counted and kept, and each
// batch answered as `answer` says by its number.
class FakeCloud {
public:
    using Answer = std::function<LoopbackHTTPServer::Response(int batch, std::size_t items)>;

    // The handler keeps a pointer to this object and is called from the server, outside the test's
    // own flow, so what it records is guarded by the mutex.
    explicit FakeCloud(Answer answer)
        : server_([this, answer = std::move(answer)](const LoopbackHTTPServer::Request& request) {
              const auto body = nlohmann::json::parse(request.body);
              std::string itemsText;
              // The items are in the user message, whose content is itself JSON text. It is
              // therefore parsed a second time, and the length of that array is the size of the
              // batch.
              for (const auto& message : body["messages"]) {
                  if (message["role"] == "user") {
                      itemsText = message["content"].get<std::string>();
                  }
              }
              const std::size_t count = nlohmann::json::parse(itemsText).size();
              int batch = 0;
              {
                  const std::lock_guard guard(mutex_);
                  sizes_.push_back(count);
                  bodies_.push_back(request.body);
                  // Batches are numbered from 1, by the size of the list after the insertion.
                  // Taking the number under the lock keeps two requests from getting the same one.
                  batch = static_cast<int>(sizes_.size());
              }
              return answer(batch, count);
          }) {}

    std::string endpoint() const { return server_.url("/v1"); }
    // Returns a copy made under the lock, since a request may still be adding to the list.
    std::vector<std::size_t> sizes() const {
        const std::lock_guard guard(mutex_);
        return sizes_;
    }
    std::vector<std::string> bodies() const {
        const std::lock_guard guard(mutex_);
        return bodies_;
    }

    // An OpenAI-style answer with one "keep" per item and the tokens it used.
    static LoopbackHTTPServer::Response answering(std::size_t items, int tokens = 100) {
        nlohmann::json answers = nlohmann::json::array();
        for (std::size_t index = 0; index < items; ++index) {
            auto answer = nlohmann::json::parse(keepAnswer);
            // The index, counted from 0 within the batch, says which item an answer belongs to.
            answer["i"] = index;
            answers.push_back(answer);
        }
        // The array of answers goes into the content as a string, so the reply is JSON inside
        // JSON, as in a chat completion.
        const nlohmann::json body{{"choices", {{{"message", {{"content", answers.dump()}}}}}},
                                  {"usage", {{"total_tokens", tokens}}}};
        return {200, body.dump()};
    }
    // A server error with a body that still parses, so the failure lies in the status.
    static LoopbackHTTPServer::Response failing() { return {500, "{}"}; }

private:
    mutable std::mutex mutex_;
    std::vector<std::size_t> sizes_;
    std::vector<std::string> bodies_;
    // Declared last on purpose: it is built after the mutex and the lists and destroyed before
    // them, so its handler does not run without them.
    LoopbackHTTPServer server_;
};

class CloudJudging : public Judging {
protected:
    // A limit of 0 does not stop a pass: the first cloud test uses 100 tokens per batch under it
    // and still gets a verdict for each item.
    void useCloud(const FakeCloud& cloud, std::int64_t tokenLimit = 0) {
        model().mutateSettings([&cloud, tokenLimit](AppSettings& settings) {
            settings.decisionsEngine = AIEngine::cloud;
            settings.cloudProvider = "custom";
            settings.cloudEndpoint = cloud.endpoint();
            settings.cloudModel = "test-model";
            settings.cloudTokenLimit = tokenLimit;
            settings.cloudLimitPeriod = CloudLimitPeriod::day;
        });
        model().assistant().saveCloudKey("sk-cloud-test");
        ASSERT_TRUE(model().assistant().cloudKeyStored());
    }

    // The sizes of the first `sent` batches when `total` items go out in twelves. For 25 items
    // that is 12, 12, 1; for 50 items and four batches it is 12 four times. Passing the total as
    // `sent` sets no real cap, since there are never more batches than items.
    static std::vector<std::size_t> batchesOf(std::size_t total, std::size_t sent) {
        std::vector<std::size_t> sizes;
        for (std::size_t start = 0; start < total && sizes.size() < sent; start += 12) {
            sizes.push_back(std::min<std::size_t>(12, total - start));
        }
        return sizes;
    }

    // Made of the provider and the model set in useCloud, so a change there has to be repeated
    // here. Verdicts from the cloud are stored under this name.
    const std::string identity = "cloud:custom:test-model";
};

TEST_F(CloudJudging, SendsBatchesOfTwelveWithRedactedEvidence) {
    writeCacheFolders(24);
    // The user's name in a path leaves the computer only redacted, as does the home folder.
    writeCacheFolders(1, "tester-");
    FakeCloud cloud([](int, std::size_t items) { return FakeCloud::answering(items); });
    useCloud(cloud);
    buildAndJudge();

    const auto total = static_cast<std::size_t>(model().cleanup().modelToJudge());
    ASSERT_GE(total, 25U);
    EXPECT_EQ(model().cleanup().decidingModel(), identity);
    EXPECT_EQ(cloud.sizes(), batchesOf(total, total));
    EXPECT_EQ(model().cleanup().modelJudged(), model().cleanup().modelToJudge());
    EXPECT_EQ(storedVerdicts(identity), static_cast<std::int64_t>(total));
    // Each reply reports 100 tokens, so 25 items in three batches come to 300.
    EXPECT_EQ(model().assistant().cloudTokensUsed(),
              100 * static_cast<std::int64_t>(cloud.sizes().size()));
    for (const std::string& body : cloud.bodies()) {
        // The search covers the raw body, so a path, a name or the key would be found in the
        // instructions as well as in the items.
        EXPECT_EQ(body.find(home().string()), std::string::npos);
        EXPECT_EQ(body.find("tester"), std::string::npos);
        EXPECT_EQ(body.find("sk-cloud-test"), std::string::npos);
    }
}

TEST_F(CloudJudging, TwoFailedBatchesInARowStopThePass) {
    writeCacheFolders(50);
    // The first batch fails, the second succeeds and resets the run, and the third and fourth
    // fail, which ends the pass.
    FakeCloud cloud([](int batch, std::size_t items) {
        return batch == 2 ? FakeCloud::answering(items) : FakeCloud::failing();
    });
    useCloud(cloud);
    buildAndJudge();

    const auto total = static_cast<std::size_t>(model().cleanup().modelToJudge());
    // More than 48 items means that a fifth batch was there to be sent, so its absence shows that
    // the pass stopped.
    ASSERT_GT(total, 48U);
    EXPECT_EQ(cloud.sizes(), batchesOf(total, 4)) << "the fifth batch is not sent";
    // The twelve verdicts are those of the second batch. Unlike the local pass, a failed batch
    // leaves no fallback verdicts behind.
    EXPECT_EQ(storedVerdicts(identity), 12);
    EXPECT_EQ(model().cleanup().modelJudged(), 12);
    EXPECT_FALSE(model().cleanup().modelTask());
    ASSERT_TRUE(model().cleanup().modelNotice());
    // The part between the parentheses is left open; only the fixed start and end of the sentence
    // are compared.
    EXPECT_TRUE(model().cleanup().modelNotice()->starts_with("Your cloud AI stopped answering ("));
    EXPECT_TRUE(model().cleanup().modelNotice()->ends_with(
        "), so the remaining items are not judged. Check the key under Settings › AI, then "
        "press Refresh."));
    EXPECT_EQ(model().cleanup().modelNotice()->find("sk-cloud-test"), std::string::npos);
}

TEST_F(CloudJudging, ASpentLimitEndsThePassAndTheRulesTakeOver) {
    writeCacheFolders(20);
    // One batch uses the whole limit of 500. Twenty folders need a second batch, so a single
    // request shows that the limit held it back.
    FakeCloud cloud([](int, std::size_t items) { return FakeCloud::answering(items, 500); });
    useCloud(cloud, 500);
    buildAndJudge();

    EXPECT_EQ(cloud.sizes().size(), 1U) << "the limit is reached after the first batch";
    EXPECT_EQ(storedVerdicts(identity), 12);
    EXPECT_FALSE(model().cleanup().modelTask());
    EXPECT_EQ(model().cleanup().decidingModel(), identity) << "until the decider check";
    const auto notice = model().cleanup().modelNotice();
    // Another notice may be showing, but a spent limit must not be reported as a provider that
    // failed.
    EXPECT_TRUE(!notice || !notice->starts_with("Your cloud AI stopped answering"));

    // The check of who decides comes 1.5 s later on the virtual clock: at 1.4 s the cloud model is
    // still named, and the last 0.1 s brings the change.
    fixture.clock.advance(1.4);
    settle();
    EXPECT_EQ(model().cleanup().decidingModel(), identity);
    fixture.clock.advance(0.1);
    settle();
    // No model decides any more, and the list is made again by the built-in rules.
    EXPECT_EQ(model().cleanup().decidingModel(), std::nullopt);
    EXPECT_EQ(model().cleanup().lastCleanupDecider(), "rules");
    EXPECT_EQ(model().cleanup().modelNotice(),
              "Your cloud limit of 500 tokens is used up for today, so the built-in rules work "
              "instead. You can change this under Settings › AI.");
}

// Adds identical files to the home and counts how many of them end up as candidates for the model.
class ProtectedFolders : public Judging {
protected:
    // Two copies of the same 6 MiB below `folder` of the home (every such file of the fixture
    // holds the same bytes).
    void writeCopies(const std::string& folder) {
        for (const char* name : {"one.bin", "two.bin"}) {
            writeFile(folder + "/" + name, 6 * mebibyte);
        }
    }
    // No attachment store exists in the fixture's home, so these are the identical copies.
    std::size_t identicalCopies() {
        return static_cast<std::size_t>(std::count_if(model().cleanup().modelCandidates().begin(),
                                                      model().cleanup().modelCandidates().end(),
                                                      isProtectedFolderCandidate));
    }
};

TEST_F(ProtectedFolders, CopiesAreSearchedOncePerScanOnlyWhereTheyMayBeRead) {
    writeCacheFolders(1);
    writeCopies("Projects/photos");
    writeCopies(".cache/app-data");
    auto items = std::make_shared<std::atomic<int>>(0);
    useLocalModel(weightsFile(), scriptedSessions(scriptedAnswers({}, items)));
    // Full access is refused and asking folder by folder is switched off, so neither way to read
    // the protected folders is open.
    model().setFullDiskAccessGranted(false);
    model().mutateSettings([](AppSettings& settings) { settings.askPerFolder = false; });
    buildAndJudge();
    EXPECT_EQ(identicalCopies(), 0U) << "without access to the protected folders";

    model().setFullDiskAccessGranted(true);
    model().cleanup().refreshProposals(true);
    settle();
    // Two equal files in Projects/photos give one candidate, because one copy is kept. The files
    // in .cache/app-data have the same bytes and still do not add to the group.
    EXPECT_EQ(identicalCopies(), 1U) << "one copy stays; the application's own data is left out";

    // A copy made after the search is found only once a scan has finished.
    writeCopies("Projects/later");
    model().cleanup().refreshProposals(true);
    settle();
    // The rebuild reuses the result of the earlier search, so the new pair is not seen yet.
    EXPECT_EQ(identicalCopies(), 1U);
    scanDeveloperFolders();
    model().cleanup().refreshProposals(true);
    settle();
    // The new scan allows a new search. It finds four equal files, and with one kept that leaves 4
    // - 1 = 3.
    EXPECT_EQ(identicalCopies(), 3U) << "all four copies outside the application data are equal";
    std::set<std::string> ids;
    for (const ModelCandidate& candidate : model().cleanup().modelCandidates()) {
        // insert() reports false for an id that is already there, so two candidates with the same
        // id fail here.
        EXPECT_TRUE(ids.insert(candidate.proposal.id).second) << candidate.proposal.id;
    }
}

TEST_F(ProtectedFolders, AFolderTheUserNamedLibraryIsSearchedButAnApplicationsPlaceIsNot) {
    writeCacheFolders(1);
    writeCopies("Library/scans");
    writeCopies(".cache/app-data");
    auto items = std::make_shared<std::atomic<int>>(0);
    useLocalModel(weightsFile(), scriptedSessions(scriptedAnswers({}, items)));
    model().setFullDiskAccessGranted(true);
    openedModel();
    // These are the steps of buildAndJudge with a full scan of the home in place of the developer
    // scan, which that helper has built in.
    model().index().startScan(ScanKind::fullHome);
    model().apps().loadGraph(false);
    finish();
    model().assistant().start();
    settle();

    const auto groups = index().duplicateBox()->groups();
    // Checked first because the groups are dereferenced below, and because a search that never ran
    // would otherwise look like one that left the cache out.
    ASSERT_TRUE(groups.has_value()) << "the copies were searched";
    std::set<std::string> copies;
    for (const DuplicateGroup& group : *groups) {
        for (const IndexedItem& file : group.files) {
            // Collects paths from the two places in question and ignores the rest, so other equal
            // files in the home do not disturb the comparison. A path from .cache would show up as
            // an extra entry.
            if (file.path.starts_with(inHome("Library/")) ||
                file.path.starts_with(inHome(".cache/"))) {
                copies.insert(file.path);
            }
        }
    }
    EXPECT_EQ(copies, (std::set<std::string>{inHome("Library/scans/one.bin"),
                                             inHome("Library/scans/two.bin")}));
}

} // namespace
} // namespace orvane::testing
